#pragma once

#include <functional>
#include <memory>

namespace zelk {

// Watches the system for memory pressure while it lives.
class MemoryPressureWatch {
public:
    virtual ~MemoryPressureWatch() = default;
};

// Where memory pressure is learnt from. Main thread only: `onPressure` runs on
// the main thread at each event, never after its watch is destroyed.
class MemoryPressureSource {
public:
    virtual ~MemoryPressureSource() = default;
    virtual std::unique_ptr<MemoryPressureWatch> watch(std::function<void()> onPressure) = 0;
};

} // namespace zelk
