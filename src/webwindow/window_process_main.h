#pragma once

namespace zelk {

// `zelk __main-window --host NAME [--opaque] [--page-dir DIR]`: the main window
// in a process of its own, attached to the tray whose unique bus name is NAME.
// It ends when the window closes or the tray goes away.
int runMainWindowProcess(int argc, char** argv);

} // namespace zelk
