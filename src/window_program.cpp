// libzelk-window.so: the main window's process, entered from the launcher.
#include "webwindow/window_process_main.h"

extern "C" __attribute__((visibility("default"))) int zelk_window_main(int argc, char** argv) {
    return zelk::runMainWindowProcess(argc, argv);
}
