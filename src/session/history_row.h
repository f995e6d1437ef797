#pragma once

#include "core/clock.h"
#include "storage/history_entry.h"
#include "storage/store_write.h"
#include "system/target_snapshot.h"

#include <optional>

namespace zelk {

class HistoryStore;

// A delivered session's row as given, stamped with now and the target's application.
HistoryEntry historyRow(const Clock& clock, const std::optional<TargetSnapshot>& target, HistoryEntry row);

// Into the history, or with history off only as the last session (which can
// still be pasted again). Answers whether the row is stored (`saved` when
// history is off: nothing was meant to be).
StoreWrite keepInHistory(HistoryStore& history, const HistoryEntry& row);

} // namespace zelk
