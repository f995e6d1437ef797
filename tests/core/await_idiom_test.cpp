// The await idiom of core/task.h: what is awaited is named first and moved into
// the co_await, so every object is destroyed exactly once across a suspension.

#include "core/clock.h"
#include "core/sync_wait.h"
#include "core/task.h"

#include <gtest/gtest.h>

#include <QString>

#include <coroutine>
#include <string>

using namespace zelk;
using namespace std::chrono_literals;

namespace {

struct Counts {
    int constructed = 0;
    int destroyed = 0;
};

// Has a member with a destructor, the case GCC 12 gets wrong for temporaries.
struct Tracked {
    Counts* counts;
    std::string payload;
    explicit Tracked(Counts* c, std::string p) : counts(c), payload(std::move(p)) { ++counts->constructed; }
    Tracked(const Tracked& o) : counts(o.counts), payload(o.payload) { ++counts->constructed; }
    Tracked(Tracked&& o) noexcept : counts(o.counts), payload(std::move(o.payload)) { ++counts->constructed; }
    ~Tracked() { ++counts->destroyed; }
};

// Suspends until the test resumes it, then hands out its payload.
struct ParkedAwaiter {
    Tracked tracked;
    std::coroutine_handle<>* parked;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *parked = h; }
    std::string await_resume() { return tracked.payload; }
};

Task<QString> echoAfter(Clock& clock, QString text) {
    co_await clock.sleep(10ms);
    co_return text;
}

TEST(AwaitIdiom, NamedAwaiterMovedIntoTheAwaitIsDestroyedOncePerConstruction) {
    Counts counts;
    std::coroutine_handle<> parked;
    std::string seen;
    auto body = [&]() -> Task<void> {
        ParkedAwaiter awaiter{Tracked(&counts, std::string(64, 'x')), &parked};
        seen = co_await std::move(awaiter);
    };
    Task<void> task = body();
    ASSERT_TRUE(parked);
    parked.resume();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(seen, std::string(64, 'x'));
    EXPECT_GT(counts.constructed, 0);
    EXPECT_EQ(counts.destroyed, counts.constructed);
}

TEST(AwaitIdiom, NamedTaskKeepsItsTemporaryArgumentsAcrossASuspension) {
    VirtualClock clock;
    std::optional<QString> echoed;
    auto body = [&]() -> Task<void> {
        Task<QString> echo = echoAfter(clock, QStringLiteral("语音") + QString(40, QLatin1Char('!')));
        echoed = co_await std::move(echo);
    };
    Task<void> task = body();
    clock.advance(10ms);
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(*echoed, QStringLiteral("语音") + QString(40, QLatin1Char('!')));
}

} // namespace
