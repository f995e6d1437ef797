#include "app/single_instance.h"

#include "audio/log_capture.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace zelk;
using namespace std::chrono_literals;

namespace {

// A scripted system: time passes only through `wait`; another copy holds the
// claim (pid 100) until `holderQuitsAt`, or not at all when it is unset.
struct FakeSystem {
    std::chrono::milliseconds now{0};
    bool held = true;
    std::optional<std::chrono::milliseconds> holderQuitsAt;
    int claims = 0;
    int posts = 0;
    int waits = 0;

    SingleInstance::Platform platform() {
        SingleInstance::Platform p;
        p.claim = [this]() -> std::optional<qint32> {
            ++claims;
            if (!held || (holderQuitsAt && now >= *holderQuitsAt))
                return std::nullopt;
            return 100;
        };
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
    system.held = false;
    EXPECT_FALSE(SingleInstance::handOffIfAlreadyRunning(system.platform()));
    EXPECT_EQ(system.waits, 0);
    EXPECT_EQ(system.posts, 0);
}

TEST(SingleInstanceHandOff, RunningCopyIsWokenAfterTheFullWait) {
    FakeSystem system;
    test::LogCapture log;
    EXPECT_TRUE(SingleInstance::handOffIfAlreadyRunning(system.platform()));
    EXPECT_EQ(system.now, 1500ms);
    EXPECT_EQ(system.waits, 15) << "slices of 0.1 s";
    EXPECT_EQ(system.posts, 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("已有 Zelk 在运行（pid 100），唤起它后退出")));
}

TEST(SingleInstanceHandOff, CopyQuittingLetsThisOneStart) {
    FakeSystem system;
    system.holderQuitsAt = 500ms;
    EXPECT_FALSE(SingleInstance::handOffIfAlreadyRunning(system.platform()));
    EXPECT_EQ(system.now, 500ms);
    EXPECT_EQ(system.posts, 0);
}

// The claim on the real lock file: another process holds it (this test run
// again as a holder); the claim names its pid and succeeds once it is gone,
// however it ended.
constexpr const char* holderVariable = "ZELK_TEST_INSTANCE_HOLDER";

TEST(SingleInstanceLock, HeldByAnotherProcessUntilItDies) {
    if (qEnvironmentVariableIsSet(holderVariable)) {
        if (SingleInstance::lockFilePlatform().claim())
            return;
        std::printf("holding\n");
        std::fflush(stdout);
        ::pause();
        return;
    }
    QTemporaryDir runtime;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QProcess holder;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(holderVariable, "1");
    holder.setProcessEnvironment(env);
    holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceLock.*"});
    ASSERT_TRUE(test::waitUntil([&] { return holder.readAllStandardOutput().contains("holding"); }, 10'000));

    EXPECT_EQ(SingleInstance::lockFile(), runtime.path() + QStringLiteral("/cn.zelk.Zelk.lock"));
    const auto platform = SingleInstance::lockFilePlatform();
    EXPECT_EQ(platform.claim(), std::optional<qint32>(qint32(holder.processId())));

    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_EQ(platform.claim(), std::nullopt) << "a killed holder leaves no claim behind";
    EXPECT_EQ(platform.claim(), std::nullopt) << "claiming again is a no-op for the holder";
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace
