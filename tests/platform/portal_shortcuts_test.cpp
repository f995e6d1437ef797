// The global shortcuts portal client against a recording stand-in portal on a
// private bus: the calls, their order, the app id and the shortcuts asked
// for, and the presses the desktop reports.

#include "platform/linux/portal_shortcuts.h"
#include "stand_in_portal.h"
#include "support/test_env.h"
#include "system/hotkey_monitor.h"

#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::drainPostedWork;
using zelk::test::waitUntil;
using HE = HotkeyMonitor::HotkeyEvent;
using zelk::test::portalPath;
using zelk::test::shortcutsInterface;

namespace {

class PortalShortcutsTest : public ::testing::Test, protected zelk::test::PortalOnPrivateBus {
protected:
    void SetUp() override {
        if (const QString why = setUp(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }

    std::unique_ptr<HotkeyMonitor> startMonitor(PortalShortcuts*& source) {
        auto owned = std::make_unique<PortalShortcuts>(QStringLiteral("cn.zelk.Zelk"), clientSide);
        source = owned.get();
        auto monitor = std::make_unique<HotkeyMonitor>(std::move(owned));
        monitor->onEvent = [this](HE e) { events << e; };
        return monitor;
    }

    QList<HE> events;
};

TEST_F(PortalShortcutsTest, RegistersThenBindsAndTurnsPressesIntoHotkeyEvents) {
    PortalShortcuts* source = nullptr;
    auto monitor = startMonitor(source);
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(waitUntil([&] { return source->isBound(); })) << "the shortcuts were never bound";

    EXPECT_EQ(portal->order(), (QStringList{"org.freedesktop.host.portal.Registry.Register",
                                            shortcutsInterface + ".CreateSession", shortcutsInterface + ".BindShortcuts"}));
    EXPECT_EQ(portal->calls().value(0).args.value(0).toString(), QStringLiteral("cn.zelk.Zelk"));
    EXPECT_EQ(portal->calls().value(2).args.value(0).value<QDBusObjectPath>().path(), portal->sessionPath);
    EXPECT_EQ(portal->boundTriggers(), (QStringList{"toggle=F2", "ask=F3", "cancel=SHIFT+Escape"}));

    // Press and release; a press the desktop repeats without a release counts once;
    // cancel only while recording.
    const struct {
        const char* member;
        const char* id;
        bool capturing;
        QList<HE> expected; // all events so far
    } steps[] = {
        {"Activated", "toggle", false, {HE::toggle}},
        {"Activated", "toggle", false, {HE::toggle}},
        {"Deactivated", "toggle", false, {HE::toggle}},
        {"Activated", "cancel", false, {HE::toggle}},
        {"Deactivated", "cancel", true, {HE::toggle}},
        {"Activated", "cancel", true, {HE::toggle, HE::cancel}},
        {"Activated", "ask", true, {HE::toggle, HE::cancel, HE::toggleAsk}},
        {"Activated", "unknown", true, {HE::toggle, HE::cancel, HE::toggleAsk}},
    };
    for (const auto& step : steps) {
        monitor->setCapturingEscape(step.capturing);
        portal->shortcut(step.member, step.id);
        // The portal answers this call after it sent the signal, and the bus keeps a sender's order.
        QDBusPendingCallWatcher sync(
            clientSide.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), portalPath,
                                                                QStringLiteral("org.example.Test"), QStringLiteral("Sync"))));
        ASSERT_TRUE(waitUntil([&] { return sync.isFinished(); }));
        drainPostedWork();
        EXPECT_EQ(events, step.expected) << step.member << " " << step.id;
    }
}

TEST_F(PortalShortcutsTest, RefusedBindingIsReported) {
    portal->bindResponse = 1; // the user said no in the desktop's dialog
    PortalShortcuts* source = nullptr;
    auto monitor = startMonitor(source);
    QString failure;
    source->onFailed = [&](const QString& why) { failure = why; };
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); })) << "a refused binding went unreported";
    EXPECT_FALSE(source->isBound());
}

} // namespace
