#include "app/session_desktop.h"

#include "core/log.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/data_control_clipboard.h"
#include "platform/linux/linux_workspace.h"
#include "platform/linux/portal_shortcuts.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/linux/session_probe.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_virtual_keys.h"
#include "platform/linux/wayland_workspace.h"
#include "platform/linux/x11_hotkey_source.h"
#include "platform/linux/xtest_keys.h"

namespace zelk {

namespace {

// Where the desktop, not Zelk, owns the keys: the user binds `zelk --toggle`,
// `--ask` and `--cancel` in the desktop's settings, and those reach us over
// D-Bus. Nothing is grabbed, so there is nothing to fail.
class DesktopBindingKeySource final : public GlobalKeySource {
public:
    bool install(Handler, const QSet<int>&) override {
        m_installed = true;
        return true;
    }
    bool isInstalled() const override { return m_installed; }
    bool setGrabbedKeys(const QSet<int>&) override { return m_installed; }

private:
    bool m_installed = false;
};

void logRoutes(const SessionFacts& f, const SessionRoutes& r) {
    qCInfo(Log::app).noquote() << QStringLiteral("桌面会话：%1（%2，%3）；热键：%4；按键：%5；剪贴板：%6；浮窗：%7")
                                      .arg(displayServerName(f.server), desktopFamilyName(f.family),
                                           f.desktopName.isEmpty() ? QStringLiteral("-") : f.desktopName, routeName(r.hotkeys),
                                           routeName(r.keystrokes), routeName(r.clipboard), routeName(r.overlays));
}

} // namespace

SessionReport probeSessionRoutes() {
    WaylandConnection wayland;
    SessionReport report;
    report.facts = probeSession(&wayland);
    report.routes = chooseRoutes(report.facts);
    return report;
}

void preferXWaylandWindows() {
    if (displayServerFromEnvironment() == DisplayServer::wayland && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

SessionDesktop::SessionDesktop() {
    const bool wayland = displayServerFromEnvironment() == DisplayServer::wayland;
    if (wayland)
        m_wayland = std::make_unique<WaylandConnection>();
    m_facts = probeSession(m_wayland.get());
    m_routes = chooseRoutes(m_facts);

    m_accessibility = std::make_unique<AtspiAccessibility>(wayland ? AtspiAccessibility::ActiveWindow::accessibility
                                                                   : AtspiAccessibility::ActiveWindow::x11);
    if (wayland)
        m_workspace = std::make_unique<WaylandWorkspace>(*m_accessibility);
    else
        m_workspace = std::make_unique<LinuxWorkspace>();

    DataControlClipboard* dataControl = nullptr;
    if (m_routes.clipboard == ClipboardRoute::dataControl) {
        auto clipboard = std::make_unique<DataControlClipboard>(*m_wayland);
        if (clipboard->isAvailable()) {
            dataControl = clipboard.get();
            m_clipboard = std::move(clipboard);
        } else {
            m_routes.clipboard = ClipboardRoute::xwaylandBridge;
        }
    }
    if (!m_clipboard)
        m_clipboard = std::make_unique<QtClipboard>();

    if (m_routes.keystrokes == KeystrokeRoute::virtualKeyboard) {
        // The paste goes out only when Wayland clients read what we put on the clipboard.
        std::function<bool()> ready;
        if (dataControl)
            ready = [dataControl] { return dataControl->holdsLastWrite(); };
        auto keys = std::make_unique<WaylandVirtualKeys>(*m_wayland, std::move(ready));
        if (keys->isAvailable())
            m_keys = std::move(keys);
        else
            m_routes.keystrokes = KeystrokeRoute::none;
    }
    if (!m_keys) {
        if (m_routes.keystrokes == KeystrokeRoute::xtest)
            m_keys = std::make_unique<XTestKeys>();
        else
            m_keys = std::make_unique<NoSyntheticKeys>();
    }
    logRoutes(m_facts, m_routes);
}

SessionDesktop::~SessionDesktop() = default;

Accessibility& SessionDesktop::accessibility() { return *m_accessibility; }

std::unique_ptr<GlobalKeySource> SessionDesktop::makeHotkeySource() {
    switch (m_routes.hotkeys) {
    case HotkeyRoute::x11Grab: return std::make_unique<X11HotkeySource>();
    // The id is our desktop entry's name, which the portal matches.
    case HotkeyRoute::portal: return std::make_unique<PortalShortcuts>(QStringLiteral("cn.zelk.Zelk"));
    case HotkeyRoute::desktopBinding: break;
    }
    return std::make_unique<DesktopBindingKeySource>();
}

} // namespace zelk
