#include "session/delivery_summary.h"

#include "core/text.h"
#include "core/texts/receipt.h"

namespace zelk::DeliverySummary {

namespace {

QString count(const QString& s) { return QString::number(text::graphemeCount(s)); }

// Every summary goes through here: `pasted` gets the application's name, `copied` the reason.
QString receipt(const TextInjector::Outcome& outcome, const std::function<QString(const QString& app)>& pasted,
                const std::function<QString(const QString& reason)>& copied) {
    if (const auto* c = std::get_if<TextInjector::Copied>(&outcome))
        return copied(c->reason);
    return pasted(std::get<TextInjector::Pasted>(outcome).appName);
}

} // namespace

QString pasteHint() { return uiText(txt::receipt::pasteHint); }

QString dictation(const TextInjector::Outcome& outcome, const QString& text, const QStringList& notices) {
    QString suffix;
    for (const QString& n : notices)
        suffix += QStringLiteral(" · ") + n;
    return receipt(
               outcome, [&](const QString& app) { return uiText(txt::receipt::inserted{.app = app, .count = count(text)}); },
               [&](const QString& reason) { return uiText(txt::receipt::copied{.count = count(text), .reason = reason}); }) +
           suffix;
}

QString note(NoteKind kind, const QString& body) {
    return kind == NoteKind::task ? uiText(txt::receipt::noteTask{.count = count(body)})
                                  : uiText(txt::receipt::noteNote{.count = count(body)});
}

QString calculation(const TextInjector::Outcome& outcome, const std::function<QString(const QString& where)>& written) {
    return receipt(outcome, written,
                   [&](const QString&) { return written(uiText(txt::receipt::clipboard)) + QStringLiteral(" ") + pasteHint(); });
}

QString pastedAgain(const TextInjector::Outcome& outcome, const QString& text) {
    return receipt(
        outcome, [&](const QString& app) { return uiText(txt::receipt::inserted{.app = app, .count = count(text)}); },
        [&](const QString& reason) { return uiText(txt::receipt::copiedBecause{.reason = reason}); });
}

QString rewrite(const TextInjector::Outcome& outcome, bool append) {
    return receipt(
        outcome, [&](const QString&) { return uiText(append ? txt::receipt::rewriteAppended : txt::receipt::rewritten); },
        [&](const QString& reason) { return uiText(txt::receipt::rewriteCopied{.reason = reason}); });
}

QString rewriteSelectionMoved() { return uiText(txt::receipt::rewriteSelectionMoved); }

QString rewriteOriginalCopied() { return uiText(txt::receipt::rewriteOriginalCopied); }

} // namespace zelk::DeliverySummary
