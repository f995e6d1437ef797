#include "core/timer.h"

namespace zelk {

TaskHandle after(Clock& clock, Duration delay, std::function<void()> action, CancellationToken token) {
    return spawn(
        [&clock, delay, action = std::move(action)](CancellationToken t) -> Task<void> {
            if (co_await clock.sleep(delay, t) && !t.isCancelled())
                action();
        },
        std::move(token));
}

TaskHandle every(Clock& clock, Duration interval, std::function<void()> action, CancellationToken token) {
    return spawn(
        [&clock, interval, action = std::move(action)](CancellationToken t) -> Task<void> {
            while (co_await clock.sleep(interval, t) && !t.isCancelled())
                action();
        },
        std::move(token));
}

Watchdog::Watchdog(Clock& clock, Duration limit, std::function<void()> onExpiry, CancellationToken token)
    : m_clock(clock), m_limit(limit), m_onExpiry(std::move(onExpiry)), m_token(std::move(token)) {}

Watchdog::~Watchdog() { stop(); }

void Watchdog::kick() {
    m_timer.cancel();
    // The timer holds its own copy of the callback: expiry may destroy this watchdog.
    m_timer = after(m_clock, m_limit, m_onExpiry, m_token);
}

void Watchdog::stop() {
    m_timer.cancel();
    m_timer = {};
}

bool Watchdog::isArmed() const { return m_timer.isValid() && !m_timer.isCancelled() && !m_timer.isFinished(); }

} // namespace zelk
