#pragma once

#include <QLoggingCategory>

// Four channels, named cn.zelk.mac.<channel>. Levels: qCInfo for ordinary lines,
// qCDebug for progress lines, qCCritical for failures.
namespace zelk::Log {
const QLoggingCategory& app();
const QLoggingCategory& audio();
const QLoggingCategory& asr();
const QLoggingCategory& hotkey();

// Journal-friendly output on stderr: "<category> <level>: <message>". Our own
// lines often carry texts from outside (file contents, server answers, page
// commands), so each is made printable and cut to text::logLineLimit.
// `ownLinesOnly` also drops the Qt libraries' internal warnings (fatal
// messages still abort).
void installMessageFormat(bool ownLinesOnly = false);
} // namespace zelk::Log
