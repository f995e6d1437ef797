#include "system/session_routes.h"

namespace zelk {

SessionRoutes chooseRoutes(const SessionFacts& f) {
    SessionRoutes r;
    if (f.server != DisplayServer::wayland) {
        r.hotkeys = HotkeyRoute::x11Grab;
        r.keystrokes = f.xserver ? KeystrokeRoute::xtest : KeystrokeRoute::none;
        r.clipboard = ClipboardRoute::x11;
        r.overlays = f.xserver ? OverlayRoute::x11 : OverlayRoute::none;
        return r;
    }
    // An X grab on XWayland only sees keys while an X11 window has the focus.
    r.hotkeys = f.globalShortcuts ? HotkeyRoute::portal : HotkeyRoute::desktopBinding;
    // XTest through XWayland reaches X11 windows only, so it is no route here.
    // A virtual keyboard needs no consent; the portal's asks the user once.
    if (f.virtualKeyboard)
        r.keystrokes = KeystrokeRoute::virtualKeyboard;
    else if (f.remoteDesktop && f.remoteDesktopKeyboard)
        r.keystrokes = KeystrokeRoute::remoteDesktop;
    r.clipboard = f.dataControl ? ClipboardRoute::dataControl : ClipboardRoute::xwaylandBridge;
    // A native Wayland window of Qt 6.4 takes the focus however it is flagged;
    // through XWayland it does not, except on wlroots without a window rule.
    if (!f.xserver)
        r.overlays = OverlayRoute::none;
    else
        r.overlays = f.family == DesktopFamily::wlroots ? OverlayRoute::xwaylandNoFocusRule : OverlayRoute::xwayland;
    return r;
}

QString routeName(HotkeyRoute route) {
    switch (route) {
    case HotkeyRoute::x11Grab: return QStringLiteral("x11 key grab");
    case HotkeyRoute::portal: return QStringLiteral("global shortcuts portal");
    case HotkeyRoute::desktopBinding: return QStringLiteral("desktop key binding");
    }
    return {};
}

QString routeName(KeystrokeRoute route) {
    switch (route) {
    case KeystrokeRoute::xtest: return QStringLiteral("xtest");
    case KeystrokeRoute::virtualKeyboard: return QStringLiteral("virtual keyboard");
    case KeystrokeRoute::remoteDesktop: return QStringLiteral("remote desktop portal");
    case KeystrokeRoute::none: break;
    }
    return QStringLiteral("none (copy only)");
}

QString routeName(ClipboardRoute route) {
    switch (route) {
    case ClipboardRoute::x11: return QStringLiteral("x11");
    case ClipboardRoute::dataControl: return QStringLiteral("data-control");
    case ClipboardRoute::xwaylandBridge: return QStringLiteral("xwayland bridge");
    }
    return {};
}

QString routeName(OverlayRoute route) {
    switch (route) {
    case OverlayRoute::x11: return QStringLiteral("x11 window");
    case OverlayRoute::xwayland: return QStringLiteral("xwayland window");
    case OverlayRoute::xwaylandNoFocusRule: return QStringLiteral("xwayland window with a no_focus rule");
    case OverlayRoute::none: break;
    }
    return QStringLiteral("none");
}

} // namespace zelk
