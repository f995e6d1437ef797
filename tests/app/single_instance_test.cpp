#include "app/single_instance.h"

#include "audio/log_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zelk;
using SingleInstance::Instance;
using namespace std::chrono_literals;

namespace {

QDateTime at(int second) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + second, Qt::UTC); }

constexpr int unknown = -1;
constexpr bool gone = true;

// A running copy launched `second` seconds into the test day (`unknown`: no date).
Instance copy(qint32 pid, int second, bool terminated = false) {
    Instance i;
    i.pid = pid;
    if (second != unknown)
        i.launchedAt = at(second);
    i.terminated = terminated;
    return i;
}

struct OrderCase {
    const char* name;
    Instance me;
    QList<Instance> others;
    std::optional<qint32> yieldTo;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class YieldOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(YieldOrder, PicksTheOldestOlderCopy) {
    const auto target = SingleInstance::instanceToYieldTo(GetParam().me, GetParam().others);
    EXPECT_EQ(target ? std::optional<qint32>(target->pid) : std::nullopt, GetParam().yieldTo);
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, YieldOrder,
    ::testing::Values(OrderCase{"OnlyThisCopy", copy(100, 10), {copy(100, 10)}, std::nullopt},
                      OrderCase{"OlderCopyRunning", copy(200, 10), {copy(100, 5), copy(200, 10)}, 100},
                      OrderCase{"NewerCopyIsNoCandidate", copy(100, 5), {copy(200, 10)}, std::nullopt},
                      OrderCase{"EqualDatesHigherPidGivesWay", copy(200, 10), {copy(100, 10)}, 100},
                      OrderCase{"EqualDatesLowerPidStays", copy(100, 10), {copy(200, 10)}, std::nullopt},
                      OrderCase{"UnknownDateIsOldest", copy(100, 1), {copy(300, unknown)}, 300},
                      OrderCase{"UnknownDateMeYieldsToNobodyWithADate", copy(100, unknown), {copy(50, 0)}, std::nullopt},
                      OrderCase{"TerminatedIgnored", copy(200, 10), {copy(100, 5, gone)}, std::nullopt},
                      OrderCase{
                          "OldestOfSeveral", copy(400, 20), {copy(300, 15), copy(100, 5), copy(200, 5), copy(50, 1, gone)}, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// A scripted system: time passes only through `wait`.
struct FakeSystem {
    std::chrono::milliseconds now{0};
    QList<Instance> copies;
    std::optional<std::chrono::milliseconds> olderQuitsAt;
    int posts = 0;
    int waits = 0;

    SingleInstance::Platform platform() {
        SingleInstance::Platform p;
        p.me = [] { return copy(200, 10); };
        p.running = [this] { return copies; };
        p.isTerminated = [this](qint32) { return olderQuitsAt && now >= *olderQuitsAt; };
        p.wait = [this](std::chrono::milliseconds d) {
            ++waits;
            now += d;
        };
        p.elapsed = [this] { return now; };
        p.postShowMain = [this] { ++posts; };
        return p;
    }
};

TEST(SingleInstanceHandOff, AloneStartsAtOnce) {
    FakeSystem system;
    system.copies = {copy(200, 10)};
    EXPECT_FALSE(SingleInstance::handOffIfAlreadyRunning(system.platform()));
    EXPECT_EQ(system.waits, 0);
    EXPECT_EQ(system.posts, 0);
}

TEST(SingleInstanceHandOff, OlderCopyRunningIsWokenAfterTheFullWait) {
    FakeSystem system;
    system.copies = {copy(100, 5), copy(200, 10)};
    test::LogCapture log;
    EXPECT_TRUE(SingleInstance::handOffIfAlreadyRunning(system.platform()));
    EXPECT_EQ(system.now, 1500ms);
    EXPECT_EQ(system.waits, 15) << "slices of 0.1 s";
    EXPECT_EQ(system.posts, 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("已有 Zelk 在运行（pid 100），唤起它后退出")));
}

TEST(SingleInstanceHandOff, OlderCopyQuittingLetsThisOneStart) {
    FakeSystem system;
    system.copies = {copy(100, 5), copy(200, 10)};
    system.olderQuitsAt = 500ms;
    EXPECT_FALSE(SingleInstance::handOffIfAlreadyRunning(system.platform()));
    EXPECT_EQ(system.now, 500ms);
    EXPECT_EQ(system.posts, 0);
}

TEST(SingleInstanceHandOff, LaunchDateOfThisProcessIsReadable) {
    const auto date = SingleInstance::processLaunchDate(qint32(QCoreApplication::applicationPid()));
    ASSERT_TRUE(date);
    EXPECT_LE(*date, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_GT(*date, QDateTime::currentDateTimeUtc().addSecs(-3600));
    EXPECT_FALSE(SingleInstance::processLaunchDate(-5));
}

} // namespace
