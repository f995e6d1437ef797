#include "app/session_desktop.h"

#include "core/log.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/data_control_clipboard.h"
#include "platform/linux/linux_workspace.h"
#include "platform/linux/portal_keyboard.h"
#include "platform/linux/portal_shortcuts.h"
#include "platform/linux/qt_clipboard.h"
#include "platform/linux/session_probe.h"
#include "platform/linux/wayland_connection.h"
#include "platform/linux/wayland_virtual_keys.h"
#include "platform/linux/wayland_workspace.h"
#include "platform/linux/x11_hotkey_source.h"
#include "platform/linux/x11_key_codes.h"
#include "platform/linux/xtest_keys.h"

#include <QDir>
#include <QFile>

namespace zelk {

namespace {

// Our desktop entry's name, which the portals match.
const QString appId = QStringLiteral("cn.zelk.Zelk");

// Where the desktop's consent to our keyboard is remembered between starts.
QString remoteDesktopTokenFile() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Zelk/remote-desktop-token");
}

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

QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // bounded: the kernel's process name, at most 16 bytes
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.read(64)).trimmed() : QString();
}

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
    QtClipboard* bridged = nullptr;
    if (m_routes.clipboard == ClipboardRoute::dataControl) {
        auto clipboard = std::make_unique<DataControlClipboard>(*m_wayland);
        if (clipboard->isAvailable()) {
            dataControl = clipboard.get();
            m_clipboard = std::move(clipboard);
        } else {
            m_routes.clipboard = ClipboardRoute::xwaylandBridge;
        }
    }
    if (!m_clipboard) {
        auto clipboard = std::make_unique<QtClipboard>();
        bridged = clipboard.get();
        m_clipboard = std::move(clipboard);
    }
    // The paste goes out only when Wayland clients read what we put on the clipboard.
    std::function<bool()> clipboardReady;
    if (dataControl)
        clipboardReady = [dataControl] { return dataControl->holdsLastWrite(); };
    else if (wayland && bridged)
        clipboardReady = [bridged] { return bridged->ownsLastWrite(); };

    auto terminalFocused = [workspace = m_workspace.get()] {
        const auto app = workspace->frontmostApplication();
        return app && (isTerminalWindowClass(app->bundleID.value_or(QString()), app->localizedName.value_or(QString())) ||
                       isTerminalWindowClass(processName(app->pid), {}));
    };
    if (m_routes.keystrokes == KeystrokeRoute::virtualKeyboard) {
        auto keys = std::make_unique<WaylandVirtualKeys>(*m_wayland, clipboardReady, terminalFocused);
        if (keys->isAvailable())
            m_keys = std::move(keys);
        else
            m_routes.keystrokes = KeystrokeRoute::none;
    } else if (m_routes.keystrokes == KeystrokeRoute::remoteDesktop) {
        // The desktop asks the user now, at launch, rather than over the window a first paste aims at.
        auto keys =
            std::make_unique<PortalKeyboard>(appId, *m_facts.remoteDesktop, remoteDesktopTokenFile(),
                                             PortalKeyboard::Hooks{clipboardReady, terminalFocused, [](unsigned keysym) {
                                                                       if (const auto code = x11::evdevCodeForKeysym(keysym))
                                                                           return code;
                                                                       return PortalKeyboard::usKeycode(keysym);
                                                                   }});
        keys->start();
        m_keys = std::move(keys);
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
    case HotkeyRoute::portal: return std::make_unique<PortalShortcuts>(appId);
    case HotkeyRoute::desktopBinding: break;
    }
    return std::make_unique<DesktopBindingKeySource>();
}

} // namespace zelk
