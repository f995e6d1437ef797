#include "cli/output.h"

#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelk::cli {

namespace {

bool unsafe(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ||                        // C0, DEL, C1
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); // bidirectional overrides
}

QtMessageHandler qtHandler = nullptr;

void commandLineHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool ours = context.category && std::strncmp(context.category, "cn.zelk.", 8) == 0;
    if (type == QtFatalMsg || !ours) {
        if (type == QtFatalMsg)
            qtHandler(type, context, message);
        return;
    }
    const QString line = qFormatLogMessage(type, context, printable(message)) + QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
}

} // namespace

QString printable(const QString& text, qsizetype limit) {
    QString out;
    qsizetype count = 0;
    for (char32_t c : text.toUcs4()) {
        if (++count > limit) {
            out += QStringLiteral("…");
            break;
        }
        if (unsafe(c))
            out += QLatin1Char('?');
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

void printError(const QString& command, const QString& message) {
    const QString line = QStringLiteral("zelk %1: %2\n").arg(command, printable(message));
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

void installCommandLineLog() {
    Log::installMessageFormat();
    qtHandler = qInstallMessageHandler(commandLineHandler);
}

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
