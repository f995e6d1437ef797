#pragma once

#include "core/cancellation.h"
#include "core/clock.h"
#include "core/task.h"
#include "session/app_state.h"

#include <QString>

namespace zelk {

class Capsule;
class SystemSounds;

// What the capsule shows outside a recording (errors, receipts, notices) and
// when it hides again. One hide is pending at a time, and a hide that comes due
// while a session records or refines leaves that session alone.
class SessionDisplay {
public:
    SessionDisplay(AppState& state, Capsule& capsule, SystemSounds& sounds, Clock& clock, CancellationToken owner);

    // With the error sound; hidden after `shown`.
    void showError(const QString& message, Duration shown);
    // `session` in the capsule, hidden after `shown`.
    void show(SessionState session, Duration shown);
    // Replaces the pending hide.
    void hideAfter(Duration delay);
    void cancelHide();

private:
    AppState& m_state;
    Capsule& m_capsule;
    SystemSounds& m_sounds;
    Clock& m_clock;
    CancellationToken m_owner;
    TaskHandle m_hide;
};

} // namespace zelk
