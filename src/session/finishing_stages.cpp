#include "session/finishing_stages.h"

#include "language/chinese_typography.h"
#include "language/personal_dictionary.h"

namespace zelk::FinishingStages {

Corrected correct(const QString& transcript, const QStringList& terms, bool builtin) {
    Corrected c;
    c.corrected = PersonalDictionary::corrections(transcript, terms, builtin);
    c.typeset = ChineseTypography::format(c.corrected);
    return c;
}

Kind classify(const QString& typeset) {
    Kind k;
    if (typeset.isEmpty())
        return k;
    k.math = SpokenMath::route(typeset);
    // A calculation wins over a note phrase.
    if (!k.math)
        k.note = NotesRouter::match(typeset);
    return k;
}

QString computedText(const SpokenMath::Computed& computed) {
    return computed.result.formula + QStringLiteral(" = ") + computed.result.value;
}

} // namespace zelk::FinishingStages
