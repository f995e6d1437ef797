#pragma once

#include <QDateTime>
#include <QStringList>

namespace zelk::privateData {

// Zelk's folders that hold the user's data: preferences, dictionary,
// suggestions, history, notes, caches, models and the local polish runtime.
QStringList folders();

// Run at start: makes those folders owner-only (0700) and the files directly
// in them owner-read/write only (0600), as earlier versions left them readable
// by everyone; removes the temporary files of atomic writes that a killed
// process left behind. A temporary file younger than a minute may belong to a
// write under way in another process and is kept.
void tidy(const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace zelk::privateData
