#include "cli/doctor.h"

#include "app/session_desktop.h"
#include "cli/cli.h"
#include "cli/output.h"

namespace zelk::cli {

namespace {

QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

QString version(const std::optional<uint>& v) { return v ? QStringLiteral("yes (version %1)").arg(*v) : QStringLiteral("no"); }

QString row(const QString& name, const QString& value) { return QStringLiteral("  ") + name.leftJustified(18) + value; }

const QString bindings = QStringLiteral("F2 → `zelk --toggle`, F3 → `zelk --ask`, Shift+Escape → `zelk --cancel`");

QStringList advice(const SessionFacts& f, const SessionRoutes& r) {
    QStringList lines;
    if (f.server == DisplayServer::none) {
        lines << QStringLiteral("start Zelk inside a graphical session (neither WAYLAND_DISPLAY nor DISPLAY is set)");
        return lines;
    }
    if (f.server == DisplayServer::wayland && !f.xserver)
        lines << QStringLiteral("install and enable XWayland: Zelk's windows need it on Wayland");
    if (!f.accessibility)
        lines << QStringLiteral("install at-spi2-core: without the accessibility bus Zelk cannot find the focused field");
    if (r.hotkeys == HotkeyRoute::desktopBinding) {
        switch (f.family) {
        case DesktopFamily::gnome:
            lines << QStringLiteral("add keyboard shortcuts in Settings → Keyboard → Custom Shortcuts: ") + bindings +
                         QStringLiteral(" (Zelk offers to add them for you)");
            break;
        case DesktopFamily::wlroots:
            lines << QStringLiteral(
                "bind the keys in your compositor, e.g. in ~/.config/sway/config: "
                "`bindsym F2 exec zelk --toggle`, `bindsym F3 exec zelk --ask`, "
                "`bindsym Shift+Escape exec zelk --cancel`");
            break;
        default: lines << QStringLiteral("bind these keys in your desktop's keyboard settings: ") + bindings; break;
        }
    }
    if (r.keystrokes == KeystrokeRoute::remoteDesktop)
        lines << QStringLiteral(
            "allow Zelk to control the keyboard when the desktop asks at its start (\"remote desktop\"): it pastes "
            "with Ctrl+V that way; where the desktop remembers the answer it asks only once");
    if (f.server == DisplayServer::wayland && r.keystrokes == KeystrokeRoute::none)
        lines << QStringLiteral("this desktop offers no way to send keys: results are copied, paste them with Ctrl+V");
    if (r.overlays == OverlayRoute::xwaylandNoFocusRule)
        lines << QStringLiteral(
            "keep the capsule from taking the focus: add `no_focus [class=\"zelk\"]` to ~/.config/sway/config "
            "(Qt 6.4 cannot make a layer-shell surface)");
    return lines;
}

} // namespace

QStringList doctorReport(const SessionFacts& f, const SessionRoutes& r) {
    QStringList lines;
    QString desktop = desktopFamilyName(f.family);
    if (!f.desktopName.isEmpty())
        desktop += QStringLiteral(" (") + f.desktopName + QStringLiteral(")");
    lines << QStringLiteral("session: ") + displayServerName(f.server) << QStringLiteral("desktop: ") + desktop
          << QStringLiteral("capabilities:") << row(QStringLiteral("x server"), yesNo(f.xserver))
          << row(QStringLiteral("accessibility"), yesNo(f.accessibility));
    if (f.server == DisplayServer::wayland) {
        lines << row(QStringLiteral("global shortcuts"), version(f.globalShortcuts))
              << row(QStringLiteral("remote desktop"),
                     f.remoteDesktop
                         ? version(f.remoteDesktop) + (f.remoteDesktopKeyboard ? QString() : QStringLiteral(", no keyboard"))
                         : QStringLiteral("no"))
              << row(QStringLiteral("data-control"), yesNo(f.dataControl))
              << row(QStringLiteral("virtual keyboard"), yesNo(f.virtualKeyboard))
              << row(QStringLiteral("layer-shell"), yesNo(f.layerShell));
    }
    lines << QStringLiteral("routes:") << row(QStringLiteral("hotkeys"), routeName(r.hotkeys))
          << row(QStringLiteral("paste keystroke"), routeName(r.keystrokes))
          << row(QStringLiteral("clipboard"), routeName(r.clipboard)) << row(QStringLiteral("capsule"), routeName(r.overlays));
    const QStringList todo = advice(f, r);
    if (todo.isEmpty()) {
        lines << QStringLiteral("nothing to do");
    } else {
        lines << QStringLiteral("to do:");
        for (const QString& line : todo)
            lines << QStringLiteral("  - ") + line;
    }
    return lines;
}

int runDoctor(const QStringList& args) {
    if (!args.isEmpty())
        return usageError(QStringLiteral("doctor"), QStringLiteral("takes no arguments"), QStringLiteral("zelk doctor"));
    const SessionReport report = probeSessionRoutes();
    for (const QString& line : doctorReport(report.facts, report.routes))
        printLine(line);
    QString error;
    if (!flushStandardOutput(&error)) {
        printError(QStringLiteral("doctor"), error);
        return failure;
    }
    return report.facts.server == DisplayServer::none ? failure : ok;
}

} // namespace zelk::cli
