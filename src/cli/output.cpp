#include "cli/output.h"

#include "core/log.h"
#include "core/printable_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelk::cli {

void printError(const QString& command, const QString& message) {
    const QString line = QStringLiteral("zelk %1: %2\n").arg(command, text::printable(message));
    std::fputs(line.toUtf8().constData(), stderr);
}

int usageError(const QString& command, const QString& problem, const QString& usageLine) {
    printError(command, problem);
    const QString hint = QStringLiteral("Usage: %1\nRun `zelk %2 --help` for more.\n").arg(usageLine, command);
    std::fputs(hint.toUtf8().constData(), stderr);
    return 2;
}

void printLine(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

void installCommandLineLog() { Log::installMessageFormat(true); }

bool flushStandardOutput(QString* error) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (error)
        *error =
            QStringLiteral("cannot write standard output: %1").arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EIO)));
    return false;
}

} // namespace zelk::cli
