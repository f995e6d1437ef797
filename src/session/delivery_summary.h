#pragma once

#include "storage/notes_router.h"
#include "system/text_injector.h"

#include <QString>
#include <QStringList>

#include <functional>

// The one line the capsule shows once a session has delivered, for every kind
// of delivery: where the text went, or why it waits on the clipboard.
namespace zelk::DeliverySummary {

// Follows every summary of a text left on the clipboard.
QString pasteHint();

// "Inserted into Editor · 10 chars" or "Copied 10 chars (reason) · Ctrl+V to paste", then each notice after " · ".
QString dictation(const TextInjector::Outcome& outcome, const QString& text, const QStringList& notices);
QString note(NoteKind kind, const QString& body);
// `written(where)` says what was written into an application, or into the clipboard.
QString calculation(const TextInjector::Outcome& outcome, const std::function<QString(const QString& where)>& written);
QString pastedAgain(const TextInjector::Outcome& outcome, const QString& text);
QString rewrite(const TextInjector::Outcome& outcome, bool append);
QString rewriteSelectionMoved();
QString rewriteOriginalCopied();

} // namespace zelk::DeliverySummary
