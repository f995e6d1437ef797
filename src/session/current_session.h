#pragma once

#include "core/vocabulary.h"
#include "system/target_snapshot.h"

#include <optional>

namespace zelk {

// What was decided when the current session began; the parts that finish it
// read it live, so a mode picked in the capsule while it refines still counts.
struct CurrentSession {
    // The focused application at the start, where the text goes.
    std::optional<TargetSnapshot> target;
    PolishMode mode = PolishMode::clean;
    // The session records a spoken rewrite instruction.
    bool isAsk = false;
};

} // namespace zelk
