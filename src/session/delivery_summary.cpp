#include "session/delivery_summary.h"

#include "core/settings.h"
#include "core/text.h"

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

QString pasteHint() { return QStringLiteral("· Ctrl+V 粘贴"); }

QString dictation(const TextInjector::Outcome& outcome, const QString& text, const QStringList& notices) {
    QString suffix;
    for (const QString& n : notices)
        suffix += QStringLiteral(" · ") + n;
    return receipt(
               outcome,
               [&](const QString& app) {
                   return QStringLiteral("已写入 ") + app + QStringLiteral(" · ") + count(text) + QStringLiteral(" 字");
               },
               [&](const QString& reason) {
                   return QStringLiteral("已复制 ") + count(text) + QStringLiteral(" 字（") + reason + QStringLiteral("）") +
                          pasteHint();
               }) +
           suffix;
}

QString note(NoteKind kind, const QString& body) {
    return QStringLiteral("已记入速记（") + (kind == NoteKind::task ? QStringLiteral("任务") : QStringLiteral("笔记")) +
           QStringLiteral("）· ") + count(body) + QStringLiteral(" 字");
}

QString calculation(const TextInjector::Outcome& outcome, const std::function<QString(const QString& where)>& written) {
    return receipt(outcome, written,
                   [&](const QString&) { return written(QStringLiteral("剪贴板")) + QStringLiteral(" ") + pasteHint(); });
}

QString pastedAgain(const TextInjector::Outcome& outcome, const QString& text) {
    return receipt(
        outcome,
        [&](const QString& app) {
            return QStringLiteral("已写入 ") + app + QStringLiteral(" · ") + count(text) + QStringLiteral(" 字");
        },
        [&](const QString& reason) { return QStringLiteral("已复制（") + reason + QStringLiteral("）") + pasteHint(); });
}

QString rewrite(const TextInjector::Outcome& outcome, bool append) {
    return receipt(
        outcome,
        [&](const QString&) {
            return append ? Settings::localized(QStringLiteral("已追加到原文后 · Ctrl+Z 可撤销"),
                                                QStringLiteral("Appended · Ctrl+Z to undo"))
                          : Settings::localized(QStringLiteral("已改写 · Ctrl+Z 可撤销"),
                                                QStringLiteral("Rewritten · Ctrl+Z to undo"));
        },
        [&](const QString& reason) { return QStringLiteral("已复制改写结果（") + reason + QStringLiteral("）") + pasteHint(); });
}

QString rewriteSelectionMoved() {
    return Settings::localized(QStringLiteral("选区已变化，结果已复制 · Ctrl+V 粘贴"),
                               QStringLiteral("Selection changed — result copied, Ctrl+V to paste"));
}

QString rewriteOriginalCopied() {
    return Settings::localized(QStringLiteral("已复制改写前的原文 · Ctrl+V 粘贴"),
                               QStringLiteral("Original text copied — Ctrl+V to paste"));
}

} // namespace zelk::DeliverySummary
