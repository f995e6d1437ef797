#include "platform/linux/session_probe.h"

#include "platform/linux/wayland_connection.h"
#include "platform/linux/x11_windows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace zelk {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

std::optional<QVariant> portalProperty(const QString& interface, const QString& name) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage get = QDBusMessage::createMethodCall(portalService, portalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    // The first call may start the portal service: give it time.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<uint> portalVersion(const QString& interface) {
    const auto v = portalProperty(interface, QStringLiteral("version"));
    if (!v)
        return std::nullopt;
    bool ok = false;
    const uint version = v->toUInt(&ok);
    return ok ? std::optional(version) : std::nullopt;
}

bool accessibilityBusAnswers() {
    if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().value(0).toString().isEmpty();
}

} // namespace

DisplayServer displayServerFromEnvironment() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return DisplayServer::wayland;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return DisplayServer::x11;
    return DisplayServer::none;
}

SessionFacts probeSession(WaylandConnection* wayland) {
    SessionFacts f;
    f.server = displayServerFromEnvironment();
    f.desktopName = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    f.family = desktopFamily(f.desktopName, !qEnvironmentVariableIsEmpty("SWAYSOCK"));
    f.xserver = !qEnvironmentVariableIsEmpty("DISPLAY") && x11::display() != nullptr;
    f.accessibility = accessibilityBusAnswers();
    if (f.server != DisplayServer::wayland)
        return f;
    if (wayland && wayland->isConnected()) {
        f.dataControl = wayland->has("zwlr_data_control_manager_v1");
        f.layerShell = wayland->has("zwlr_layer_shell_v1");
        f.virtualKeyboard = wayland->has("zwp_virtual_keyboard_manager_v1");
    }
    f.globalShortcuts = portalVersion(QStringLiteral("org.freedesktop.portal.GlobalShortcuts"));
    f.remoteDesktop = portalVersion(QStringLiteral("org.freedesktop.portal.RemoteDesktop"));
    if (f.remoteDesktop) {
        // Device types: 1 keyboard, 2 pointer, 4 touchscreen.
        const auto types =
            portalProperty(QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("AvailableDeviceTypes"));
        f.remoteDesktopKeyboard = types && (types->toUInt() & 1u);
    }
    return f;
}

} // namespace zelk
