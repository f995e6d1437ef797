#include "app/control_service.h"

#include "app/bus_receive_limit.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace zelk {

ControlService::ControlService(Handlers handlers, QObject* parent) : QObject(parent), m_handlers(std::move(handlers)) {}

bool ControlService::registerOnSessionBus() {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    liftReceiveLimit(bus);
    if (!bus.registerObject(QLatin1String(objectPath), QLatin1String(interfaceName), this,
                            QDBusConnection::ExportScriptableSlots))
        return false;
    return bus.registerService(QLatin1String(serviceName));
}

void ControlService::Toggle() {
    if (m_handlers.toggle)
        m_handlers.toggle();
}

void ControlService::Ask() {
    if (m_handlers.ask)
        m_handlers.ask();
}

void ControlService::Cancel() {
    if (m_handlers.cancel)
        m_handlers.cancel();
}

void ControlService::Show(const QString& page) {
    if (page.size() > maxPageChars) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("page name longer than %1 characters").arg(maxPageChars));
        return;
    }
    if (m_handlers.show)
        m_handlers.show(page);
}

QString callRunningCopy(const QString& method, const QVariantList& arguments) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no D-Bus session bus");
    if (!bus.interface()->isServiceRegistered(QLatin1String(ControlService::serviceName)).value())
        return QStringLiteral("Zelk is not running");
    auto call =
        QDBusMessage::createMethodCall(QLatin1String(ControlService::serviceName), QLatin1String(ControlService::objectPath),
                                       QLatin1String(ControlService::interfaceName), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorMessage();
    return {};
}

} // namespace zelk
