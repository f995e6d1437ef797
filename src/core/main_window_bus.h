#pragma once

// How the tray and the main window's own process talk over the session bus.
// The tray starts `zelk __main-window --host <its unique bus name>`; the window
// calls the host's methods (Attach first: the host accepts only the process it
// started), and the host answers with signals sent to the window's unique name
// only. Neither side claims a well-known name for this.
namespace zelk::MainWindowBus {

// The internal command that runs the window's process.
inline constexpr const char* command = "__main-window";

// On the tray's connection. Methods: Attach() -> bool, Post(s message),
// Activated(), Closed().
inline constexpr const char* hostPath = "/cn/zelk/mac/MainWindowHost";
inline constexpr const char* hostInterface = "cn.zelk.mac.MainWindowHost";

// Signals from the tray to the window: Evaluate(s script), Close(), Minimize(),
// Zoom(), Raise(), SetDark(b dark).
inline constexpr const char* windowPath = "/cn/zelk/mac/MainWindow";
inline constexpr const char* windowInterface = "cn.zelk.mac.MainWindow";

} // namespace zelk::MainWindowBus
