#pragma once

// A recording stand-in for the desktop portal on a private session bus: it
// answers the registry, GlobalShortcuts and RemoteDesktop calls as a desktop
// does (each request's result later, as a Response signal on the request path)
// and keeps every call in order. It serves from a thread of its own, as a
// real portal is another process: a client may block on its answer.

#include "support/private_bus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QThread>

namespace zelk::test {

inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
inline const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

class StandInPortal final : public QDBusVirtualObject {
public:
    struct Call {
        QString interface;
        QString member;
        QList<QVariant> args;
        QString path;
    };
    QDBusConnection bus;
    QString sessionPath;
    QString client;
    uint bindResponse = 0;
    // RemoteDesktop: the answer to Start, the devices it grants and the token it hands out ("" for none).
    uint startResponse = 0;
    uint grantedDevices = 1;
    QString restoreToken = QStringLiteral("token-1");

    explicit StandInPortal(QDBusConnection connection) : bus(std::move(connection)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            QMutexLocker lock(&m_mutex);
            m_calls.append({message.interface(), message.member(), message.arguments(), message.path()});
        }
        client = message.service();
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QVariantMap options =
            message.arguments().isEmpty() ? QVariantMap{} : qdbus_cast<QVariantMap>(message.arguments().constLast());
        const QString request =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, options.value("handle_token").toString());
        const QVariant handle = QVariant::fromValue(QDBusObjectPath(request));
        const QString member = message.member();
        if (member == QLatin1String("Register") || member == QLatin1String("NotifyKeyboardKeycode") ||
            member == QLatin1String("Close")) {
            connection.send(message.createReply());
        } else if (member == QLatin1String("CreateSession")) {
            sessionPath = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                              .arg(sender, options.value("session_handle_token").toString());
            connection.send(message.createReply(handle));
            respond(request, 0, {{QStringLiteral("session_handle"), sessionPath}});
        } else if (member == QLatin1String("BindShortcuts")) {
            connection.send(message.createReply(handle));
            respond(request, bindResponse, {});
        } else if (member == QLatin1String("SelectDevices")) {
            connection.send(message.createReply(handle));
            respond(request, 0, {});
        } else if (member == QLatin1String("Start")) {
            connection.send(message.createReply(handle));
            QVariantMap results{{QStringLiteral("devices"), grantedDevices}};
            if (!restoreToken.isEmpty())
                results.insert(QStringLiteral("restore_token"), restoreToken);
            respond(request, startResponse, startResponse == 0 ? results : QVariantMap{});
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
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
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, QString::fromLatin1(member));
        signal << QVariant::fromValue(QDBusObjectPath(sessionPath)) << QString::fromLatin1(id) << qulonglong(1) << QVariantMap{};
        bus.send(signal);
    }

    // The desktop ends the session (the user revoked it, or the portal went away).
    void closeSession() {
        bus.send(
            QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"))
            << QVariantMap{});
    }

    QList<Call> calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QList<Call> callsOf(const QString& member) const {
        QList<Call> out;
        for (const Call& c : calls()) {
            if (c.member == member)
                out << c;
        }
        return out;
    }

    // The members called so far, as interface.member.
    QStringList order() const {
        QStringList out;
        for (const Call& c : calls())
            out << c.interface + QLatin1Char('.') + c.member;
        return out;
    }

    // The shortcuts of BindShortcuts as (id, preferred trigger) pairs.
    QStringList boundTriggers() const {
        for (const Call& c : callsOf(QStringLiteral("BindShortcuts"))) {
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

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// A private bus with the stand-in portal serving on it, and the client's connection.
class PortalOnPrivateBus {
public:
    // Empty when the bus or the portal could not be set up.
    QString setUp() {
        if (bus.address.isEmpty())
            return QStringLiteral("dbus-daemon is not available");
        portalSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("portal"));
        clientSide = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
        if (!portalSide.isConnected() || !clientSide.isConnected())
            return QStringLiteral("cannot connect to the private bus");
        portal = std::make_unique<StandInPortal>(portalSide);
        portal->moveToThread(&m_serving);
        m_serving.start();
        // Sessions live under the portal's path, so their Close reaches the stand-in too.
        if (!portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) ||
            !portalSide.registerVirtualObject(portalPath, portal.get(), QDBusConnection::SubPath))
            return QStringLiteral("cannot serve the stand-in portal");
        return {};
    }
    ~PortalOnPrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_serving.quit();
        m_serving.wait();
    }

    PrivateBus bus;
    QDBusConnection portalSide{QString()};
    QDBusConnection clientSide{QString()};
    std::unique_ptr<StandInPortal> portal;

private:
    QThread m_serving;
};

} // namespace zelk::test
