#include "core/clock.h"
#include "platform/linux/linux_memory_pressure.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

TEST(MemoryPressureFallback, ReadsAvailableMemoryFromMeminfo) {
    EXPECT_TRUE(meminfoShowsPressure("MemTotal:       16000000 kB\nMemFree: 1 kB\nMemAvailable:     700000 kB\n"));
    EXPECT_FALSE(meminfoShowsPressure("MemTotal:       16000000 kB\nMemAvailable:    9000000 kB\n"));
    EXPECT_FALSE(meminfoShowsPressure("MemTotal: 0 kB\nMemAvailable: 0 kB\n"));
    EXPECT_FALSE(meminfoShowsPressure("garbage"));
}

TEST(LinuxMemoryPressure, WatchStartsAndStopsOnThisKernel) {
    VirtualClock clock;
    LinuxMemoryPressure source(clock);
    int events = 0;
    auto watch = source.watch([&] { ++events; });
    ASSERT_TRUE(watch);
    clock.advance(LinuxMemoryPressure::pollInterval); // the /proc/meminfo fallback looks once
    watch.reset();
    clock.advance(LinuxMemoryPressure::pollInterval);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

} // namespace
