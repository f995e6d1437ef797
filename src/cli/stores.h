#pragma once

#include <QStringList>

namespace zelk::cli {

// zelk history [--search Q] [--limit N] [--json]
int runHistory(const QStringList& args);
// zelk stats [--json]
int runStats(const QStringList& args);
// zelk notes [--json] | zelk notes export
int runNotes(const QStringList& args);
// zelk autostart [on|off]
int runAutostart(const QStringList& args);

} // namespace zelk::cli
