#pragma once

#include <QString>

#include <optional>

namespace zelk {

enum class DisplayServer { none, x11, wayland };
// Desktops differ in what they offer a program like ours on Wayland.
enum class DesktopFamily { other, gnome, kde, wlroots };

// What the login session offers, as probed at launch.
struct SessionFacts {
    DisplayServer server = DisplayServer::none;
    DesktopFamily family = DesktopFamily::other;
    QString desktopName;        // XDG_CURRENT_DESKTOP, as set
    bool xserver = false;       // an X server answers on DISPLAY (XWayland on Wayland)
    bool accessibility = false; // the AT-SPI bus answers
    // Wayland protocols the compositor offers us.
    bool dataControl = false;
    bool layerShell = false;
    bool virtualKeyboard = false;
    // Desktop portals, by interface version (absent: not offered).
    std::optional<uint> globalShortcuts;
    std::optional<uint> remoteDesktop;
    bool remoteDesktopKeyboard = false; // the RemoteDesktop portal offers a keyboard
    bool operator==(const SessionFacts&) const = default;
};

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME"); a sway
// socket marks wlroots even where the variable is unset.
DesktopFamily desktopFamily(const QString& currentDesktop, bool swaySocket);

QString displayServerName(DisplayServer server);
QString desktopFamilyName(DesktopFamily family);

} // namespace zelk
