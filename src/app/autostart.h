#pragma once

#include <QString>

// "Start at login": an entry in $XDG_CONFIG_HOME/autostart, as desktop
// environments that follow the XDG autostart rules read it.
namespace zelk::Autostart {

QString entryPath();
bool isEnabled();
// Writes (atomically) or removes the entry; `executable` is what it starts.
// Answers false when the file could not be written or removed.
bool setEnabled(bool enabled, const QString& executable);

} // namespace zelk::Autostart
