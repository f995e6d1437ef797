#pragma once

#include "platform/session_facts.h"

namespace zelk {

enum class HotkeyRoute { x11Grab, portal, desktopBinding };
enum class KeystrokeRoute { none, xtest, virtualKeyboard, remoteDesktop };
enum class ClipboardRoute { x11, dataControl, xwaylandBridge };
enum class OverlayRoute { none, x11, xwayland, xwaylandNoFocusRule };

// How each job is done in a session: one choice per session, made at launch.
struct SessionRoutes {
    HotkeyRoute hotkeys = HotkeyRoute::x11Grab;
    KeystrokeRoute keystrokes = KeystrokeRoute::none;
    ClipboardRoute clipboard = ClipboardRoute::x11;
    OverlayRoute overlays = OverlayRoute::none;
    bool operator==(const SessionRoutes&) const = default;
};

SessionRoutes chooseRoutes(const SessionFacts& facts);

// Stable words for logs and `zelk doctor`.
QString routeName(HotkeyRoute route);
QString routeName(KeystrokeRoute route);
QString routeName(ClipboardRoute route);
QString routeName(OverlayRoute route);

} // namespace zelk
