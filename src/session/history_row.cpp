#include "session/history_row.h"

#include "core/settings.h"
#include "storage/history_store.h"

namespace zelk {

HistoryEntry historyRow(const Clock& clock, const std::optional<TargetSnapshot>& target, HistoryEntry row) {
    row.createdAt = clock.wallNow();
    row.appName = target ? target->appName : QString();
    return row;
}

StoreWrite keepInHistory(HistoryStore& history, const HistoryEntry& row) {
    if (Settings::saveHistory())
        return history.add(row);
    history.setLastSession(row);
    return StoreWrite::saved;
}

} // namespace zelk
