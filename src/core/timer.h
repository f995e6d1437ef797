#pragma once

#include "core/cancellation.h"
#include "core/clock.h"
#include "core/task.h"

#include <functional>

namespace zelk {

// Runs `action` on the calling thread once `delay` has passed on `clock`, unless
// the returned handle (or `token`) is cancelled first. Where two operations
// race and the loser must be cancelled, use withTimeout instead.
TaskHandle after(Clock& clock, Duration delay, std::function<void()> action, CancellationToken token = {});

// Runs `action` on the calling thread every `interval` until the returned
// handle (or `token`) is cancelled.
TaskHandle every(Clock& clock, Duration interval, std::function<void()> action, CancellationToken token = {});

// Calls `onExpiry` once when `limit` passes without a kick. Starts disarmed;
// kick() arms it or restarts the countdown, stop() disarms it, and so does
// destruction. Use it from one thread; `onExpiry` runs on that thread and may
// kick, stop or destroy the watchdog.
class Watchdog {
public:
    Watchdog(Clock& clock, Duration limit, std::function<void()> onExpiry, CancellationToken token = {});
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void kick();
    void stop();
    bool isArmed() const;

private:
    Clock& m_clock;
    Duration m_limit;
    std::function<void()> m_onExpiry;
    CancellationToken m_token;
    TaskHandle m_timer;
};

} // namespace zelk
