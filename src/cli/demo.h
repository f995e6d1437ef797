#pragma once

#include <QStringList>

namespace zelk::cli {
// `zelk demo`: shows the capsule and plays the caption demo on the desktop.
int runDemo(const QStringList& args);
} // namespace zelk::cli
