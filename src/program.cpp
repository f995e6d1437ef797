// libzelk.so: the command line and the tray, entered from the launcher.
#include "cli/entry.h"

extern "C" __attribute__((visibility("default"))) int zelk_main(int argc, char** argv) { return zelk::runZelk(argc, argv); }
