#include "core/clock.h"
#include "core/lifetime.h"
#include "core/timer.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zelk;
using namespace std::chrono_literals;

namespace {

TEST(After, RunsOnceWhenTheDelayHasPassed) {
    VirtualClock clock;
    std::vector<Duration> ran;
    auto handle = after(clock, 3s, [&] { ran.push_back(clock.now()); });
    clock.advance(2999ms);
    EXPECT_TRUE(ran.empty());
    clock.advance(1ms);
    EXPECT_EQ(ran, std::vector<Duration>{3s});
    clock.advance(10s);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_TRUE(handle.isFinished());
}

TEST(After, NeverRunsOnceCancelledByHandleOrToken) {
    VirtualClock clock;
    CancellationSource owner;
    int ran = 0;
    auto byHandle = after(clock, 1s, [&] { ++ran; });
    auto byToken = after(
        clock, 1s, [&] { ++ran; }, owner.token());
    byHandle.cancel();
    owner.cancel();
    clock.advance(5s);
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(test::waitUntil([&] { return byHandle.isFinished() && byToken.isFinished(); }));
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST(Every, RunsAtEachIntervalUntilCancelled) {
    VirtualClock clock;
    std::vector<Duration> ticks;
    TaskHandle handle;
    handle = every(clock, 5s, [&] {
        ticks.push_back(clock.now());
        if (ticks.size() == 3)
            handle.cancel(); // cancelling from inside the action ends it
    });
    clock.advance(12s);
    EXPECT_EQ(ticks, (std::vector<Duration>{5s, 10s}));
    clock.advance(60s);
    EXPECT_EQ(ticks, (std::vector<Duration>{5s, 10s, 15s}));
}

TEST(Watchdog, FiresOnlyWhenNotKickedWithinTheLimit) {
    VirtualClock clock;
    std::vector<Duration> fired;
    Watchdog watchdog(clock, 10s, [&] { fired.push_back(clock.now()); });
    EXPECT_FALSE(watchdog.isArmed());
    clock.advance(30s);
    EXPECT_TRUE(fired.empty()) << "a watchdog nobody kicked is not armed";

    watchdog.kick(); // at 30 s
    clock.advance(9s);
    watchdog.kick(); // at 39 s: the countdown starts again
    EXPECT_TRUE(watchdog.isArmed());
    clock.advance(9s);
    EXPECT_TRUE(fired.empty());
    clock.advance(1s);
    EXPECT_EQ(fired, std::vector<Duration>{49s});
    EXPECT_FALSE(watchdog.isArmed());
    clock.advance(60s);
    EXPECT_EQ(fired.size(), 1u) << "fires once per kick";
}

TEST(Watchdog, StopAndDestructionDisarm) {
    VirtualClock clock;
    int fired = 0;
    Watchdog stopped(clock, 1s, [&] { ++fired; });
    stopped.kick();
    stopped.stop();
    EXPECT_FALSE(stopped.isArmed());
    {
        Watchdog destroyed(clock, 1s, [&] { ++fired; });
        destroyed.kick();
    }
    clock.advance(5s);
    EXPECT_EQ(fired, 0);
}

TEST(Watchdog, ExpiryMayRearmOrDestroyTheWatchdog) {
    VirtualClock clock;
    int rearmed = 0;
    Watchdog self(clock, 2s, [&] {
        if (++rearmed < 3)
            self.kick();
    });
    self.kick();
    clock.advance(20s);
    EXPECT_EQ(rearmed, 3);

    auto owned = std::make_unique<Watchdog>(clock, 1s, std::function<void()>{});
    bool destroyedInExpiry = false;
    owned = std::make_unique<Watchdog>(clock, 1s, [&] {
        owned.reset();
        destroyedInExpiry = true;
    });
    owned->kick();
    clock.advance(1s);
    EXPECT_TRUE(destroyedInExpiry);
    EXPECT_EQ(owned, nullptr);
}

TEST(Lifetime, EndingItStopsTheWorkStartedUnderIt) {
    VirtualClock clock;
    int ran = 0;
    auto owner = std::make_unique<Lifetime>();
    Watchdog watchdog(
        clock, 1s, [&] { ++ran; }, owner->token());
    watchdog.kick();
    auto later = after(
        clock, 1s, [&] { ++ran; }, owner->token());
    const CancellationToken token = owner->token();
    owner.reset();
    EXPECT_TRUE(token.isCancelled()) << "the token outlives its owner";
    clock.advance(5s);
    EXPECT_EQ(ran, 0);
}

} // namespace
