#include "core/log.h"

#include "core/printable_text.h"

#include <cstdio>
#include <cstring>

namespace zelk::Log {

Q_LOGGING_CATEGORY(appCategory, "cn.zelk.mac.app", QtInfoMsg)
Q_LOGGING_CATEGORY(audioCategory, "cn.zelk.mac.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(asrCategory, "cn.zelk.mac.asr", QtInfoMsg)
Q_LOGGING_CATEGORY(hotkeyCategory, "cn.zelk.mac.hotkey", QtInfoMsg)

const QLoggingCategory& app() { return appCategory(); }
const QLoggingCategory& audio() { return audioCategory(); }
const QLoggingCategory& asr() { return asrCategory(); }
const QLoggingCategory& hotkey() { return hotkeyCategory(); }

namespace {

QtMessageHandler qtHandler = nullptr;
bool foreignLinesDropped = false;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool ours = context.category && std::strncmp(context.category, "cn.zelk.", 8) == 0;
    if (ours && type != QtFatalMsg) {
        const QString line = qFormatLogMessage(type, context, text::printable(message, text::logLineLimit));
        std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    } else if (type == QtFatalMsg || !foreignLinesDropped) {
        qtHandler(type, context, message);
    }
}

} // namespace

void installMessageFormat(bool ownLinesOnly) {
    qSetMessagePattern(
        QStringLiteral("%{category} %{if-debug}debug%{endif}%{if-info}info%{endif}%{if-warning}warning%{endif}"
                       "%{if-critical}error%{endif}%{if-fatal}fatal%{endif}: %{message}"));
    foreignLinesDropped = ownLinesOnly;
    const QtMessageHandler previous = qInstallMessageHandler(handleMessage);
    if (previous != handleMessage)
        qtHandler = previous;
}

} // namespace zelk::Log
