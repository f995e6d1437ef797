// Copies of the `zelk` program started at the same moment: exactly one keeps
// running, the others wake it and exit with 0 — no second tray icon, no
// second owner of the hotkeys.

#include "asr/asr_test_support.h"
#include "desktop/desktop_fixture.h"
#include "isolated_app.h"
#include "support/test_env.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zelk;
using namespace zelk::test;

namespace {

TEST(AppSingleInstance, CopiesStartedTogetherLeaveExactlyOne) {
    ZELK_SKIP_WITHOUT_DESKTOP(false);
    IsolatedApp app;
    const QProcessEnvironment env = app.environment();

    constexpr int copies = 6;
    std::vector<std::unique_ptr<QProcess>> started;
    for (int i = 0; i < copies; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(zelkExecutable(), {});
        started.push_back(std::move(p));
    }
    auto running = [&] {
        int n = 0;
        for (const auto& p : started)
            n += p->state() != QProcess::NotRunning ? 1 : 0;
        return n;
    };
    // The copies that give way wait 1.5 s for a quitting copy, then exit.
    ASSERT_TRUE(waitUntil([&] { return running() <= 1; }, 30'000)) << running() << " copies still running";
    ASSERT_TRUE(drainPostedWork());
    ASSERT_EQ(running(), 1) << "exactly one copy keeps running";

    qint64 survivor = 0;
    for (const auto& p : started)
        if (p->state() != QProcess::NotRunning)
            survivor = p->processId();
    for (const auto& p : started) {
        if (p->state() != QProcess::NotRunning)
            continue;
        const QString output = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(p->exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("已有 Zelk 在运行（pid %1），唤起它后退出").arg(survivor)))
            << output.toStdString();
    }
    for (const auto& p : started) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill(), p->waitForFinished(3000);
    }
}

} // namespace
