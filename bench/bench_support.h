#pragma once
// Helpers shared by the benchmarks that need the project's tools or real speech.

#include <QString>
#include <QStringList>

#include <vector>

class QTemporaryDir;

namespace zelk::bench {

// $ZELK_SOURCE_DIR, else the first folder above the executable with the model generator.
QString projectDir();
// Runs a program to its end (at most two minutes); true when it exited with 0.
bool run(const QString& program, const QStringList& args);
// TEXT spoken by espeak-ng as 16 kHz mono float samples; empty when a tool is missing.
std::vector<float> speech(const QString& text, QTemporaryDir& dir);

} // namespace zelk::bench
