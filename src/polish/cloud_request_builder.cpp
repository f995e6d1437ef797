#include "polish/cloud_request_builder.h"

#include "core/settings.h"
#include "core/text.h"
#include "language/personal_dictionary.h"
#include "language/term_sound.h"

namespace zelk {

namespace {

QString trimmed(const QString& s) { return text::trimmedWhitespaceAndNewlines(s); }

} // namespace

bool CloudRequestBuilder::exceedsRewriteLimits(const QString& selection, const QString& instruction) {
    return selection.size() > maxTextUnits || trimmed(instruction).size() > maxAskInstructionUnits;
}

QStringList CloudRequestBuilder::glossarySource(const QString& text) const {
    QStringList source = m_dictionary ? m_dictionary->preferredSpellings() : QStringList();
    if (Settings::builtinLexicon())
        source += TermSound::mentionedTerms(text, maxMentionedTerms);
    return source;
}

std::optional<CloudPolishRequest> CloudRequestBuilder::polish(PolishMode mode, const QString& text,
                                                              const std::optional<QString>& instruction,
                                                              const std::optional<QString>& targetApp) const {
    const ToneLevel tone = Settings::toneLevel();
    const std::optional<QString> customTone = Settings::customTonePrompt();
    if (mode == PolishMode::raw)
        return std::nullopt;
    if (trimmed(text).isEmpty() || text.size() > maxTextUnits)
        return std::nullopt;

    CloudPolishRequest request;
    request.text = text;
    request.mode = rawValue(mode);
    if (CloudPolishContract::sendsTone(mode)) {
        request.tone = toneKey(tone);
        request.toneText = CloudPolishContract::serverToneText(tone, customTone);
    }
    const QString trimmedInstruction = trimmed(instruction.value_or(QString()));
    if (mode == PolishMode::ask) {
        if (trimmedInstruction.isEmpty() || trimmedInstruction.size() > maxAskInstructionUnits)
            return std::nullopt;
        request.instruction = trimmedInstruction;
    }
    if (mode == PolishMode::custom) {
        if (trimmedInstruction.size() > maxCustomInstructionUnits)
            return std::nullopt;
        if (!trimmedInstruction.isEmpty())
            request.instruction = trimmedInstruction;
    }
    if (mode == PolishMode::translate) {
        request.lang = CloudPolishContract::serverLanguage(Settings::translateTarget());
        if (!request.lang)
            return std::nullopt;
    }
    if (const QStringList glossary = CloudPolishContract::glossaryTerms(glossarySource(text)); !glossary.isEmpty())
        request.glossary = glossary;
    if (mode != PolishMode::ask && targetApp) {
        const QString context = trimmed(*targetApp);
        if (!context.isEmpty() && context.size() <= maxContextUnits)
            request.context = context;
    }
    return request;
}

std::optional<CloudPolishRequest> CloudRequestBuilder::translation(const QString& selection, const QString& target) const {
    if (trimmed(selection).isEmpty() || selection.size() > maxTextUnits)
        return std::nullopt;
    const auto lang = CloudPolishContract::serverLanguage(target);
    if (!lang)
        return std::nullopt;
    const ToneLevel tone = Settings::toneLevel();
    CloudPolishRequest request;
    request.text = selection;
    request.mode = rawValue(PolishMode::translate);
    request.tone = toneKey(tone);
    request.toneText = CloudPolishContract::serverToneText(tone, Settings::customTonePrompt());
    request.lang = lang;
    if (const QStringList glossary = CloudPolishContract::glossaryTerms(glossarySource(selection)); !glossary.isEmpty())
        request.glossary = glossary;
    return request;
}

} // namespace zelk
