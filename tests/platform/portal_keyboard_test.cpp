// The remote-desktop portal keyboard against the recording stand-in portal:
// the consent asked once and remembered, the chords it types, and every case
// where a paste must be refused rather than reported sent.

#include "core/texts/delivery.h"
#include "core/ui_text.h"
#include "platform/linux/portal_keyboard.h"
#include "stand_in_portal.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::remoteDesktopInterface;
using zelk::test::waitUntil;

namespace {

using State = PortalKeyboard::State;

class PortalKeyboardTest : public ::testing::Test, protected zelk::test::PortalOnPrivateBus {
protected:
    void SetUp() override {
        if (const QString why = setUp(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        tokenFile = dir.filePath(QStringLiteral("state/remote-desktop-token"));
    }

    std::unique_ptr<PortalKeyboard> keyboard(uint version) {
        PortalKeyboard::Hooks hooks{[this] { return clipboardReady; }, [this] { return terminal; }, {}};
        return std::make_unique<PortalKeyboard>(QStringLiteral("cn.zelk.Zelk"), version, tokenFile, hooks, clientSide);
    }

    // Starts and waits until the desktop has answered.
    std::unique_ptr<PortalKeyboard> started(uint version) {
        auto k = keyboard(version);
        k->start();
        EXPECT_TRUE(waitUntil([&] { return k->state() != State::asking; })) << "the portal never answered";
        return k;
    }

    // The keys sent so far as "code+" (pressed) or "code-", and whether each named the session.
    QStringList keys() const {
        QStringList out;
        for (const auto& c : portal->callsOf(QStringLiteral("NotifyKeyboardKeycode"))) {
            const bool ours = c.args.value(0).value<QDBusObjectPath>().path() == portal->sessionPath;
            out << QStringLiteral("%1%2%3")
                       .arg(c.args.value(2).toInt())
                       .arg(c.args.value(3).toUInt() ? "+" : "-", ours ? "" : "(other session)");
        }
        return out;
    }

    QVariantMap selectDevicesOptions(int nth) const {
        return qdbus_cast<QVariantMap>(portal->callsOf(QStringLiteral("SelectDevices")).value(nth).args.value(1));
    }

    QTemporaryDir dir;
    QString tokenFile;
    bool clipboardReady = true;
    bool terminal = false;
};

TEST_F(PortalKeyboardTest, AsksOnceKeepsTheConsentAndPastesWithCtrlV) {
    auto first = keyboard(2);
    first->start();
    // While the desktop asks, nothing is typed and the reason says so.
    EXPECT_FALSE(first->postPaste());
    EXPECT_EQ(first->refusalReason(), uiText(txt::delivery::keyboardAsking));
    ASSERT_TRUE(waitUntil([&] { return first->state() == State::ready; }));

    EXPECT_EQ(portal->order(),
              (QStringList{"org.freedesktop.host.portal.Registry.Register", remoteDesktopInterface + ".CreateSession",
                           remoteDesktopInterface + ".SelectDevices", remoteDesktopInterface + ".Start"}));
    EXPECT_EQ(portal->calls().value(0).args.value(0).toString(), QStringLiteral("cn.zelk.Zelk"));
    const QVariantMap options = selectDevicesOptions(0);
    EXPECT_EQ(options.value(QStringLiteral("types")).toUInt(), 1u) << "a keyboard only";
    EXPECT_EQ(options.value(QStringLiteral("persist_mode")).toUInt(), 2u);
    EXPECT_FALSE(options.contains(QStringLiteral("restore_token")));

    QFile saved(tokenFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the desktop's token was not kept";
    EXPECT_EQ(saved.readAll(), QByteArray("token-1"));
    EXPECT_EQ(saved.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{})
        << "the token lets anyone holding it type: it must be the user's alone";

    EXPECT_TRUE(first->postPaste());
    EXPECT_EQ(keys(), (QStringList{"29+", "47+", "47-", "29-"}));
    first.reset();
    EXPECT_TRUE(waitUntil([&] { return !portal->callsOf(QStringLiteral("Close")).isEmpty(); }))
        << "the session outlived its keyboard";

    // The next start hands the token back, so the desktop need not ask again, and keeps the new one.
    portal->restoreToken = QStringLiteral("token-2");
    auto second = started(2);
    EXPECT_EQ(second->state(), State::ready);
    EXPECT_EQ(selectDevicesOptions(1).value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-1"));
    saved.close();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("token-2"));
}

// Each row: how the desktop and the moment stand, and what a paste then does.
TEST_F(PortalKeyboardTest, PastesOnlyWhenTheKeysCanArrive) {
    const auto reason = [](TextKey key) { return uiText(key); };
    const struct {
        const char* name;
        uint version = 2;
        uint startResponse = 0; // 1: the user said no
        uint devices = 1;
        bool clipboardReady = true;
        bool terminal = false;
        bool closedByDesktop = false;
        bool pasted;
        QStringList keys = {};
        QString reason = {}; // when not pasted
    } rows[] = {
        {.name = "terminal takes Shift", .terminal = true, .pasted = true, .keys = {"29+", "42+", "47+", "47-", "42-", "29-"}},
        {.name = "version 1 portal", .version = 1, .pasted = true, .keys = {"29+", "47+", "47-", "29-"}},
        {.name = "clipboard unread by Wayland clients",
         .clipboardReady = false,
         .pasted = false,
         .reason = reason(txt::delivery::clipboardUnread)},
        {.name = "user refused", .startResponse = 1, .pasted = false, .reason = reason(txt::delivery::keyboardRefused)},
        {.name = "no keyboard granted", .devices = 2, .pasted = false, .reason = reason(txt::delivery::keyboardRefused)},
        {.name = "desktop closed the session",
         .closedByDesktop = true,
         .pasted = false,
         .reason = reason(txt::delivery::keyboardLost)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        portal->startResponse = row.startResponse;
        portal->grantedDevices = row.devices;
        // A portal without persistence hands out no token.
        portal->restoreToken = row.version >= 2 ? QStringLiteral("token-1") : QString();
        clipboardReady = row.clipboardReady;
        terminal = row.terminal;
        QFile::remove(tokenFile);
        const qsizetype keysBefore = keys().size();

        auto k = started(row.version);
        if (row.closedByDesktop) {
            portal->closeSession();
            ASSERT_TRUE(waitUntil([&] { return k->state() == State::closed; }));
        }
        EXPECT_EQ(k->postPaste(), row.pasted);
        EXPECT_EQ(keys().mid(keysBefore), row.keys);
        if (!row.pasted) {
            EXPECT_EQ(k->refusalReason(), row.reason);
        }
        // Only a portal that can keep the consent is asked to, and only a granted one leaves a token.
        const QVariantMap options = selectDevicesOptions(int(portal->callsOf(QStringLiteral("SelectDevices")).size()) - 1);
        EXPECT_EQ(options.contains(QStringLiteral("persist_mode")), row.version >= 2);
        EXPECT_EQ(QFile::exists(tokenFile), row.version >= 2 && row.startResponse == 0 && row.devices & 1);
    }
}

} // namespace
