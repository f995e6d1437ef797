#pragma once

#include "platform/global_key_source.h"
#include "system/session_routes.h"

#include <memory>

namespace zelk {

class Accessibility;
class AtspiAccessibility;
class Clipboard;
class SyntheticKeys;
class WaylandConnection;
class Workspace;

// The desktop services of this login session: probed once at launch, one
// route chosen per job (hotkeys, keystrokes, clipboard, overlays) and logged.
// Needs a QGuiApplication (the X11 clipboard is Qt's).
class SessionDesktop {
public:
    SessionDesktop();
    ~SessionDesktop();
    SessionDesktop(const SessionDesktop&) = delete;
    SessionDesktop& operator=(const SessionDesktop&) = delete;

    const SessionFacts& facts() const { return m_facts; }
    const SessionRoutes& routes() const { return m_routes; }

    Accessibility& accessibility();
    Workspace& workspace() { return *m_workspace; }
    Clipboard& clipboard() { return *m_clipboard; }
    SyntheticKeys& keys() { return *m_keys; }
    // The source of global keys for the hotkey monitor, which owns it.
    std::unique_ptr<GlobalKeySource> makeHotkeySource();

private:
    std::unique_ptr<WaylandConnection> m_wayland;
    SessionFacts m_facts;
    SessionRoutes m_routes;
    std::unique_ptr<AtspiAccessibility> m_accessibility;
    std::unique_ptr<Workspace> m_workspace;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<SyntheticKeys> m_keys;
};

// The probe and the choice without building anything (for `zelk doctor`).
struct SessionReport {
    SessionFacts facts;
    SessionRoutes routes;
};
SessionReport probeSessionRoutes();

// Before the QApplication exists: on Wayland, our windows go through XWayland,
// where the window manager lets them float without taking the focus.
void preferXWaylandWindows();

} // namespace zelk
