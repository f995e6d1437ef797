#pragma once

#include "core/clock.h"
#include "platform/memory_pressure.h"

#include <QByteArray>

namespace zelk {

// Linux pressure-stall information: a trigger on /proc/pressure/memory fires
// when tasks stall on memory for 150 ms within 2 s. Kernels without PSI (or
// that refuse the trigger) are polled instead: /proc/meminfo every 5 s.
class LinuxMemoryPressure final : public MemoryPressureSource {
public:
    explicit LinuxMemoryPressure(Clock& clock = Clock::shared()) : m_clock(clock) {}
    std::unique_ptr<MemoryPressureWatch> watch(std::function<void()> onPressure) override;

    static constexpr auto pollInterval = std::chrono::seconds(5);

private:
    Clock& m_clock;
};

// Whether a /proc/meminfo text reports less than 5 % of memory available.
bool meminfoShowsPressure(const QByteArray& meminfo);

} // namespace zelk
