#pragma once

#include "system/session_routes.h"

#include <QStringList>

namespace zelk::cli {

// `zelk doctor`: what the login session offers Zelk, the route taken for each
// job and what the user can do about a missing one.
int runDoctor(const QStringList& args);

// The report's lines for a probed session (without the trailing newline).
QStringList doctorReport(const SessionFacts& facts, const SessionRoutes& routes);

} // namespace zelk::cli
