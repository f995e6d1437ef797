#pragma once

#include <QString>

namespace zelk::cli {

// "zelk COMMAND: MESSAGE" on standard error, made printable.
void printError(const QString& command, const QString& message);

// A wrong command line: says what was wrong, then the command's usage line and
// where its help is. Answers the usage exit code.
int usageError(const QString& command, const QString& problem, const QString& usageLine);

// `text` and a newline on standard output, whole: NUL characters do not end it.
void printLine(const QString& text);

// Command-line logging: Zelk's own log lines in the journal format, made
// printable; the Qt libraries' internal warnings are not the user's business
// and are dropped. Fatal messages still abort.
void installCommandLineLog();

// Pushes out what is buffered on standard output. False with the reason when
// it could not all be written (a full disk, a closed pipe).
bool flushStandardOutput(QString* error);

} // namespace zelk::cli
