#pragma once

#include "core/vocabulary.h"
#include "polish/cloud_polish_contract.h"
#include "polish/polish_vocabulary.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelk {

class PersonalDictionary;

// Builds the cloud polish requests from the text, the settings (tone, translation
// target) and the terms worth protecting, within the cloud's limits. Main thread
// only.
class CloudRequestBuilder {
public:
    // The cloud's limits, in UTF-16 units.
    static constexpr qsizetype maxTextUnits = 4000;
    static constexpr qsizetype maxAskInstructionUnits = 500;
    static constexpr qsizetype maxCustomInstructionUnits = 2000;
    static constexpr qsizetype maxContextUnits = 80;
    // Built-in product terms a text may bring into the glossary.
    static constexpr int maxMentionedTerms = 30;

    // `dictionary` may be null (no preferred spellings).
    explicit CloudRequestBuilder(const PersonalDictionary* dictionary) : m_dictionary(dictionary) {}

    // Nothing when the mode is raw or the text, the instruction or the translation
    // target does not fit.
    std::optional<CloudPolishRequest> polish(PolishMode mode, const QString& text, const std::optional<QString>& instruction,
                                             const std::optional<QString>& targetApp) const;
    std::optional<CloudPolishRequest> translation(const QString& selection, const QString& target) const;

    // Whether a rewrite's selection or instruction is beyond the cloud's limits.
    static bool exceedsRewriteLimits(const QString& selection, const QString& instruction);

private:
    QStringList glossarySource(const QString& text) const;

    const PersonalDictionary* m_dictionary;
};

} // namespace zelk
