#include "platform/linux/portal_requests.h"

#include "core/log.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace zelk {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts a request: our unique name without its colon, dots as underscores.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

struct Registration {
    QDBusConnection bus{QString()};
    bool answered = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
};

QHash<QString, Registration>& registrations() {
    static QHash<QString, Registration> byConnection;
    return byConnection;
}

// A connection is known by its name and unique name while it stays up.
QString connectionKey(const QDBusConnection& bus) { return bus.name() + QLatin1Char(' ') + bus.baseService(); }

} // namespace

PortalRequests::PortalRequests(QDBusConnection bus, QString interface, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_interface(std::move(interface)) {}

QString PortalRequests::token(const QString& prefix) {
    static int counter = 0;
    return QStringLiteral("zelk_%1%2").arg(prefix).arg(++counter);
}

void PortalRequests::call(const QString& method, QList<QVariant> args, QVariantMap options, Answer answer, Failure failed) {
    const QString handle = token(QStringLiteral("request"));
    const QString path = requestPath(m_bus, handle);
    // Listen before asking: the answer may come before the call returns.
    m_bus.connect(portalService, path, requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    m_pending.insert(path, std::move(answer));
    options.insert(QStringLiteral("handle_token"), handle);
    args.append(options);
    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalObjectPath, m_interface, method);
    message.setArguments(args);
    auto* calling = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(calling, &QDBusPendingCallWatcher::finished, this,
            [this, path, method, failed = std::move(failed)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (!w->isError())
                    return;
                m_bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                                 SLOT(onResponse(QDBusMessage)));
                m_pending.remove(path);
                if (failed)
                    failed(QStringLiteral("%1：%2").arg(method, w->error().message()));
            });
}

void PortalRequests::onResponse(const QDBusMessage& message) {
    const QString path = message.path();
    m_bus.disconnect(portalService, path, requestInterface, QStringLiteral("Response"), this, SLOT(onResponse(QDBusMessage)));
    const Answer answer = m_pending.take(path);
    const QList<QVariant> args = message.arguments();
    if (!answer || args.size() < 2)
        return;
    answer(args.at(0).toUInt(), qdbus_cast<QVariantMap>(args.at(1)));
}

QString portalObjectPathOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

void registerWithPortal(const QDBusConnection& bus, const QString& appId, QObject* context, std::function<void()> then) {
    const QString key = connectionKey(bus);
    Registration& registration = registrations()[key];
    if (!registration.bus.isConnected())
        registration = Registration{bus, false, {}};
    if (registration.answered) {
        then();
        return;
    }
    const bool asked = !registration.waiting.isEmpty();
    registration.waiting.append({context, std::move(then)});
    if (asked)
        return;
    QDBusMessage reg = QDBusMessage::createMethodCall(
        portalService, portalObjectPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    reg << appId << QVariantMap{};
    auto* registering = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(reg));
    QObject::connect(registering, &QDBusPendingCallWatcher::finished, [key](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage answer = w->reply();
        // Portals before 1.21 have no registry, which is fine.
        if (answer.type() == QDBusMessage::ErrorMessage &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") &&
            answer.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
            qCInfo(Log::app).noquote() << QStringLiteral("门户应用注册失败：%1").arg(answer.errorMessage());
        Registration& done = registrations()[key];
        done.answered = true;
        const auto waiting = std::exchange(done.waiting, {});
        for (const auto& [receiver, then] : waiting) {
            if (receiver)
                then();
        }
    });
}

} // namespace zelk
