#include "session/session_display.h"

#include "core/timer.h"
#include "platform/system_sounds.h"
#include "session/capsule.h"

namespace zelk {

SessionDisplay::SessionDisplay(AppState& state, Capsule& capsule, SystemSounds& sounds, Clock& clock, CancellationToken owner)
    : m_state(state), m_capsule(capsule), m_sounds(sounds), m_clock(clock), m_owner(std::move(owner)) {}

void SessionDisplay::showError(const QString& message, Duration shown) {
    m_sounds.play(Sound::error);
    show(SessionState::error(message), shown);
}

void SessionDisplay::show(SessionState session, Duration shown) {
    m_state.setSession(std::move(session));
    m_capsule.show();
    hideAfter(shown);
}

void SessionDisplay::hideAfter(Duration delay) {
    m_hide.cancel();
    m_hide = after(
        m_clock, delay,
        [this] {
            if (m_state.session().isBusy())
                return;
            m_state.reset();
            m_capsule.hide();
        },
        m_owner);
}

void SessionDisplay::cancelHide() { m_hide.cancel(); }

} // namespace zelk
