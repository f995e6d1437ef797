#pragma once

#include "system/session_routes.h"

#include <QString>
#include <QStringList>

namespace zelk {

// Where the desktop owns the keys and no portal binds them for us, the user
// binds Zelk's commands: say so once (the first launch in such a session),
// with the exact bindings, and on GNOME offer to add them.
void showBindingNoticeOnce(const SessionFacts& facts, const SessionRoutes& routes);

// GNOME's custom keybindings for Zelk's three commands, run by `program`,
// added after those the user has. Answers what went wrong, or nothing.
QString addGnomeBindings(const QString& program);

// The `gsettings` list of custom keybinding paths with ours added (kept once, in order).
QStringList withZelkBindingPaths(const QString& gsettingsList);

} // namespace zelk
