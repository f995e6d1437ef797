// The running `zelk` keeps answering its control interface after a peer sent
// it a call of 64 MiB: `zelk --toggle` and friends must not time out for the
// rest of the session.

#include "app/control_service.h"
#include "asr/asr_test_support.h"
#include "core/main_window_bus.h"
#include "desktop/desktop_fixture.h"
#include "isolated_app.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;

namespace {

TEST(AppControl, AHugeCallLeavesTheRunningCopyListening) {
    ZELK_SKIP_WITHOUT_DESKTOP(false);
    IsolatedApp app;
    const QProcessEnvironment env = app.environment();
    QProcess tray;
    tray.setProcessEnvironment(env);
    tray.setProcessChannelMode(QProcess::ForwardedChannels);
    tray.start(zelkExecutable(), {});
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QLatin1String(ControlService::serviceName);
    ASSERT_TRUE(waitUntil([&] { return bus.interface()->isServiceRegistered(service).value(); }, 30'000));
    const QString owner = bus.interface()->serviceOwner(service).value();

    auto command = [&](const char* flag) {
        QProcess zelk;
        zelk.setProcessEnvironment(env);
        zelk.start(zelkExecutable(), {QLatin1String(flag)});
        EXPECT_TRUE(zelk.waitForFinished(30'000)) << flag;
        return zelk.exitCode();
    };
    const QString huge(64 * 1024 * 1024, QLatin1Char('x'));
    const struct {
        const char* path;
        const char* interface;
        const char* method;
    } calls[] = {
        {ControlService::objectPath, ControlService::interfaceName, "Show"},
        {MainWindowBus::hostPath, MainWindowBus::hostInterface, "Post"},
    };
    for (const auto& c : calls) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(owner, QLatin1String(c.path), QLatin1String(c.interface), QLatin1String(c.method));
        message << huge;
        const QDBusPendingCall pending = bus.asyncCall(message, 120'000);
        ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }, 120'000)) << c.method;
        EXPECT_EQ(pending.reply().type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(command("--toggle"), 0) << "after " << c.method;
        EXPECT_EQ(command("--cancel"), 0) << "after " << c.method;
    }
    EXPECT_EQ(tray.state(), QProcess::Running);
    tray.terminate();
    if (!tray.waitForFinished(10'000))
        tray.kill(), tray.waitForFinished(3000);
}

} // namespace
