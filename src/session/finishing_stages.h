#pragma once

#include "language/spoken_math.h"
#include "storage/notes_router.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The order in which a finished transcript is corrected and classified. The
// dictation controller and `zelk text` both go through here, so the command
// line and a dictation can never disagree.
namespace zelk::FinishingStages {

// The personal dictionary's corrections, then typography.
struct Corrected {
    QString corrected; // after the dictionary
    QString typeset;   // the transcript the rest of the pipeline sees
};
Corrected correct(const QString& transcript, const QStringList& terms, bool builtin);

// What a non-empty, non-rewrite transcript is, first match wins: a spoken
// calculation, a note or task, else ordinary dictation (neither set).
struct Kind {
    std::optional<SpokenMath::Route> math;
    std::optional<std::pair<NoteKind, QString>> note;
};
Kind classify(const QString& typeset);

// "formula = value".
QString computedText(const SpokenMath::Computed& computed);

} // namespace zelk::FinishingStages
