#pragma once

#include "core/clock.h"
#include "platform/memory_pressure.h"
#include "platform/system_info.h"
#include "polish/local_polish_engine.h"

namespace zelk {

// The local polish engine's environment on this machine: its memory, the helper
// script installed beside the program (or in the source tree of a developer
// build), the runtime installer when a runtime table ships for this platform,
// and the account's download region.
LocalPolishEngine::Environment localPolishEnvironment(const SystemInfo& system, MemoryPressureSource& pressure,
                                                      Clock& clock = Clock::shared());

} // namespace zelk
