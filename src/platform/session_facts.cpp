#include "platform/session_facts.h"

#include <QStringList>

namespace zelk {

DesktopFamily desktopFamily(const QString& currentDesktop, bool swaySocket) {
    const QStringList names = currentDesktop.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name == QLatin1String("gnome") || name == QLatin1String("gnome-classic") || name == QLatin1String("ubuntu") ||
            name == QLatin1String("unity") || name == QLatin1String("pop"))
            return DesktopFamily::gnome;
        if (name == QLatin1String("kde"))
            return DesktopFamily::kde;
        if (name == QLatin1String("sway") || name == QLatin1String("hyprland") || name == QLatin1String("river") ||
            name == QLatin1String("wayfire") || name == QLatin1String("labwc") || name == QLatin1String("wlroots"))
            return DesktopFamily::wlroots;
    }
    return swaySocket ? DesktopFamily::wlroots : DesktopFamily::other;
}

QString displayServerName(DisplayServer server) {
    switch (server) {
    case DisplayServer::x11: return QStringLiteral("x11");
    case DisplayServer::wayland: return QStringLiteral("wayland");
    case DisplayServer::none: break;
    }
    return QStringLiteral("none");
}

QString desktopFamilyName(DesktopFamily family) {
    switch (family) {
    case DesktopFamily::gnome: return QStringLiteral("gnome");
    case DesktopFamily::kde: return QStringLiteral("kde");
    case DesktopFamily::wlroots: return QStringLiteral("wlroots");
    case DesktopFamily::other: break;
    }
    return QStringLiteral("other");
}

} // namespace zelk
