// The global shortcuts portal client against a recording stand-in portal on a
// private bus: the calls, their order, the app id and the shortcuts asked
// for, and the presses the desktop reports.

#include "platform/linux/portal_shortcuts.h"
#include "support/test_env.h"
#include "system/hotkey_monitor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::drainPostedWork;
using zelk::test::waitUntil;
using HE = HotkeyMonitor::HotkeyEvent;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    QString address;

private:
    QProcess m_daemon;
};

// Records every call on the portal object and answers as a desktop does:
// each request's result comes later as a Response signal on the request path.
class StandInPortal final : public QDBusVirtualObject {
public:
    struct Call {
        QString interface;
        QString member;
        QList<QVariant> args;
    };
    QList<Call> calls;
    QDBusConnection bus;
    QString sessionPath;
    QString client;
    uint bindResponse = 0;

    explicit StandInPortal(QDBusConnection connection) : bus(std::move(connection)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append({message.interface(), message.member(), message.arguments()});
        client = message.service();
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QVariantMap options =
            message.arguments().isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(message.arguments().constLast());
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, options.value("handle_token").toString());
        if (message.member() == QLatin1String("Register")) {
            connection.send(message.createReply());
        } else if (message.member() == QLatin1String("CreateSession")) {
            sessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                              .arg(sender, options.value("session_handle_token").toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, 0, {{QStringLiteral("session_handle"), sessionPath}});
        } else if (message.member() == QLatin1String("BindShortcuts")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, bindResponse, {});
        } else {
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        }
        return true;
    }

    void respond(const QString& request, uint response, const QVariantMap& results) {
        QDBusMessage signal =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        bus.send(signal);
    }

    void shortcut(const char* member, const char* id) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kShortcuts, QString::fromLatin1(member));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << QString::fromLatin1(id) << qulonglong(1) << QVariantMap{};
        bus.send(signal);
    }

    // The shortcuts of BindShortcuts as (id, preferred trigger) pairs.
    QStringList boundTriggers() const {
        for (const Call& c : calls) {
            if (c.member != QLatin1String("BindShortcuts"))
                continue;
            QStringList out;
            const QDBusArgument arg = c.args.value(1).value<QDBusArgument>();
            arg.beginArray();
            while (!arg.atEnd()) {
                QString id;
                QVariantMap props;
                arg.beginStructure();
                arg >> id >> props;
                arg.endStructure();
                out << id + QLatin1Char('=') + props.value(QStringLiteral("preferred_trigger")).toString();
            }
            arg.endArray();
            return out;
        }
        return {};
    }
};

class PortalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        portalSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal"));
        clientSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
        ASSERT_TRUE(portalSide.isConnected() && clientSide.isConnected());
        portal = std::make_unique<StandInPortal>(portalSide);
        ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(portalSide.registerVirtualObject(kPath, portal.get()));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    std::unique_ptr<HotkeyMonitor> startMonitor(PortalShortcuts*& source) {
        auto owned = std::make_unique<PortalShortcuts>(QStringLiteral("cn.zelk.Zelk"), clientSide);
        source = owned.get();
        auto monitor = std::make_unique<HotkeyMonitor>(std::move(owned));
        monitor->onEvent = [this](HE e) { events << e; };
        return monitor;
    }

    PrivateBus bus;
    QDBusConnection portalSide{QString()};
    QDBusConnection clientSide{QString()};
    std::unique_ptr<StandInPortal> portal;
    QList<HE> events;
};

TEST_F(PortalShortcutsTest, RegistersThenBindsAndTurnsPressesIntoHotkeyEvents) {
    PortalShortcuts* source = nullptr;
    auto monitor = startMonitor(source);
    ASSERT_TRUE(monitor->start());
    ASSERT_TRUE(waitUntil([&] { return source->isBound(); })) << "the shortcuts were never bound";

    QStringList order;
    for (const auto& c : portal->calls)
        order << c.interface + QLatin1Char('.') + c.member;
    EXPECT_EQ(order, (QStringList{"org.freedesktop.host.portal.Registry.Register", kShortcuts + ".CreateSession",
                                  kShortcuts + ".BindShortcuts"}));
    EXPECT_EQ(portal->calls.value(0).args.value(0).toString(), QStringLiteral("cn.zelk.Zelk"));
    EXPECT_EQ(portal->calls.value(2).args.value(0).value<QDBusObjectPath>().path(), portal->sessionPath);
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
            clientSide.asyncCall(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), kPath,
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
