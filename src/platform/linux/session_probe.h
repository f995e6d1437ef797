#pragma once

#include "platform/session_facts.h"

namespace zelk {

class WaylandConnection;

// What this login session offers, found out from the environment, the
// compositor's globals (through `wayland`, when given), the X server, the
// accessibility bus and the desktop portals on the session bus.
SessionFacts probeSession(WaylandConnection* wayland);

// The session kind from the environment alone (no connection is made).
DisplayServer displayServerFromEnvironment();

} // namespace zelk
