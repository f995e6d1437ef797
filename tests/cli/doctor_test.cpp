#include "cli/doctor.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

SessionFacts session(DisplayServer server, DesktopFamily family, const char* name) {
    SessionFacts f;
    f.server = server;
    f.family = family;
    f.desktopName = QString::fromLatin1(name);
    f.xserver = true;
    f.accessibility = true;
    return f;
}

// The report names the route taken for each job and tells the user what to
// do about a missing one, in words fitting the desktop.
TEST(Doctor, ReportSaysWhatToDoForTheDesktop) {
    SessionFacts sway = session(DisplayServer::wayland, DesktopFamily::wlroots, "sway");
    sway.dataControl = sway.virtualKeyboard = sway.layerShell = true;
    SessionFacts gnome = session(DisplayServer::wayland, DesktopFamily::gnome, "GNOME");
    SessionFacts x11 = session(DisplayServer::x11, DesktopFamily::other, "");
    SessionFacts kde = session(DisplayServer::wayland, DesktopFamily::kde, "KDE");
    kde.globalShortcuts = 1;
    kde.remoteDesktop = 2;
    kde.remoteDesktopKeyboard = kde.dataControl = true;
    const struct {
        const char* name;
        SessionFacts facts;
        QStringList expected; // lines that must be there, in this order
    } rows[] = {
        {"sway",
         sway,
         {"session: wayland", "desktop: wlroots (sway)", "  virtual keyboard  yes", "  hotkeys           desktop key binding",
          "  paste keystroke   virtual keyboard", "  clipboard         data-control", "to do:",
          "  - bind the keys in your compositor, e.g. in ~/.config/sway/config: `bindsym F2 exec zelk --toggle`, "
          "`bindsym F3 exec zelk --ask`, `bindsym Shift+Escape exec zelk --cancel`",
          "  - keep the capsule from taking the focus: add `no_focus [class=\"zelk\"]` to ~/.config/sway/config (Qt 6.4 "
          "cannot make a layer-shell surface)"}},
        {"gnome without portals",
         gnome,
         {"session: wayland", "  paste keystroke   none (copy only)", "  clipboard         xwayland bridge", "to do:",
          "  - add keyboard shortcuts in Settings → Keyboard → Custom Shortcuts: F2 → `zelk --toggle`, F3 → `zelk --ask`, "
          "Shift+Escape → `zelk --cancel` (Zelk offers to add them for you)",
          "  - this desktop offers no way to send keys: results are copied, paste them with Ctrl+V"}},
        {"kde with portals",
         kde,
         {"  remote desktop    yes (version 2)", "  hotkeys           global shortcuts portal",
          "  paste keystroke   remote desktop portal", "to do:",
          "  - allow Zelk to control the keyboard when the desktop asks at its start (\"remote desktop\"): it pastes with "
          "Ctrl+V that way; where the desktop remembers the answer it asks only once"}},
        {"x11", x11, {"session: x11", "  hotkeys           x11 key grab", "  paste keystroke   xtest", "nothing to do"}},
    };
    for (const auto& row : rows) {
        const QStringList report = cli::doctorReport(row.facts, chooseRoutes(row.facts));
        qsizetype at = 0;
        for (const QString& line : row.expected) {
            const qsizetype found = report.indexOf(line, at);
            EXPECT_GE(found, 0) << row.name << ": missing or out of order: " << line.toStdString() << "\nreport:\n"
                                << report.join(QLatin1Char('\n')).toStdString();
            at = found < 0 ? at : found + 1;
        }
    }
}

} // namespace
