#pragma once

namespace zelk {
// The tray application: single-instance check, composition, event loop.
int runApplication(int argc, char** argv);
} // namespace zelk
