#include "app/control_service.h"

#include "support/private_bus.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
    auto message =
        QDBusMessage::createMethodCall(QLatin1String(ControlService::serviceName), QLatin1String(ControlService::objectPath),
                                       QLatin1String(ControlService::interfaceName), method);
    message.setArguments(arguments);
    return message;
}

// The process's session bus is a private one, set before anything connects:
// the shared bus's cn.zelk.mac belongs to the copies that desktop tests start
// meanwhile, and a test owning it took their remote commands.
bool usePrivateSessionBus() {
    static test::PrivateBus bus;
    static const bool set = !bus.address.isEmpty() && qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    return set;
}

class Control : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateBus || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(service.registerOnSessionBus()) << "another owner holds cn.zelk.mac";
    }
    void TearDown() override {
        QDBusConnection::sessionBus().unregisterService(QLatin1String(ControlService::serviceName));
        QDBusConnection::sessionBus().unregisterObject(QLatin1String(ControlService::objectPath));
    }

    // A caller of its own, as `zelk --toggle` is.
    QDBusMessage send(const QDBusMessage& message) {
        std::optional<QDBusMessage> reply;
        QDBusPendingCallWatcher watcher(client.asyncCall(message, 60'000));
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { reply = watcher.reply(); });
        EXPECT_TRUE(test::waitUntil([&] { return reply.has_value(); }, 60'000));
        return reply.value_or(QDBusMessage());
    }

    const bool privateBus = usePrivateSessionBus(); // first: the members below connect
    int toggles = 0;
    QStringList pages;
    ControlService service{{[this] { ++toggles; }, [] {}, [] {}, [this](const QString& page) { pages << page; }}};
    QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zelk-test-client"));
};

TEST_F(Control, CallsReachTheHandlers) {
    EXPECT_EQ(send(call(QStringLiteral("Toggle"))).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(send(call(QStringLiteral("Show"), {QStringLiteral("history")})).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(pages, QStringList{QStringLiteral("history")});
}

// A call of 64 MiB, to any method, is refused and the interface keeps answering
// (such a call used to leave the connection deaf for the rest of the session).
TEST_F(Control, SurvivesA64MiBCall) {
    const QString huge(64 * 1024 * 1024, QLatin1Char('x'));
    const struct {
        const char* method;
    } cases[] = {
        {"Show"},    // the argument the method takes, far too long
        {"Toggle"},  // an argument the method does not take
        {"Nothing"}, // no such method
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(call(QLatin1String(c.method), {huge})).type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(send(call(QStringLiteral("Toggle"))).type(), QDBusMessage::ReplyMessage) << "after " << c.method;
    }
    EXPECT_TRUE(pages.isEmpty()) << "the huge page never reaches the handler";
    EXPECT_EQ(toggles, 3);
}

// A page name of normal length still arrives; one just past the limit does not.
TEST_F(Control, PageNamesAreBounded) {
    const QString longest(ControlService::maxPageChars, QLatin1Char('p'));
    EXPECT_EQ(send(call(QStringLiteral("Show"), {longest})).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(send(call(QStringLiteral("Show"), {longest + QLatin1Char('p')})).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(pages, QStringList{longest});
}

} // namespace
