#include "polish/polish_vocabulary.h"

#include "core/settings.h"
#include "core/text.h"
#include "core/texts/polish.h"

namespace zelk {

QString label(PolishMode mode) {
    switch (mode) {
    case PolishMode::raw: return uiText(txt::polish::modeRaw);
    case PolishMode::clean: return uiText(txt::polish::modeClean);
    case PolishMode::prompt: return uiText(txt::polish::modePrompt);
    case PolishMode::commit: return uiText(txt::polish::modeCommit);
    case PolishMode::task: return uiText(txt::polish::modeTask);
    case PolishMode::doc: return uiText(txt::polish::modeDoc);
    case PolishMode::translate: return uiText(txt::polish::modeTranslate);
    case PolishMode::custom: return uiText(txt::polish::modeCustom);
    case PolishMode::ask: return uiText(txt::polish::modeAsk);
    }
    return {};
}

QString menuTooltip(PolishMode mode) {
    switch (mode) {
    case PolishMode::clean: return uiText(txt::polish::tipClean);
    case PolishMode::prompt: return uiText(txt::polish::tipPrompt);
    case PolishMode::commit: return uiText(txt::polish::tipCommit);
    case PolishMode::task: return uiText(txt::polish::tipTask);
    case PolishMode::doc: return uiText(txt::polish::tipDoc);
    case PolishMode::translate: return uiText(txt::polish::tipTranslate);
    case PolishMode::custom: return uiText(txt::polish::tipCustom);
    case PolishMode::raw:
    case PolishMode::ask: return {};
    }
    return {};
}

QString PolishModeLabels::storedLabel(const QString& stored) {
    if (stored == QLatin1String("calc"))
        return uiText(txt::polish::modeCalc);
    if (auto mode = polishModeFromRaw(stored))
        return label(*mode);
    return stored;
}

QString label(ToneLevel tone) {
    switch (tone) {
    case ToneLevel::casual: return uiText(txt::polish::toneCasual);
    case ToneLevel::natural: return uiText(txt::polish::toneNatural);
    case ToneLevel::written: return uiText(txt::polish::toneWritten);
    case ToneLevel::formal: return uiText(txt::polish::toneFormal);
    case ToneLevel::ceremonious: return uiText(txt::polish::toneHonorific);
    case ToneLevel::custom: return uiText(txt::polish::toneCustom);
    }
    return {};
}

QString toneKey(ToneLevel tone) {
    switch (tone) {
    case ToneLevel::casual: return QStringLiteral("casual");
    case ToneLevel::natural: return QStringLiteral("natural");
    case ToneLevel::written: return QStringLiteral("written");
    case ToneLevel::formal: return QStringLiteral("formal");
    case ToneLevel::ceremonious: return QStringLiteral("honorific");
    case ToneLevel::custom: return QStringLiteral("natural");
    }
    return QStringLiteral("natural");
}

ToneLevel currentToneLevel() { return Settings::toneLevel(); }

const QHash<QString, QStringList>& ToneExamples::fewshotOutputsByTone() {
    static const QHash<QString, QStringList> table{
        {QStringLiteral("casual"),
         {QStringLiteral("明天下午三点开会哈，记得带上笔记本电脑。"), QStringLiteral("会议改到周四下午吧。"),
          QStringLiteral("帮我写个 Python 函数，算一下斐波那契数列呗。"), QStringLiteral("你帮我总结下这篇文章的要点呗。")}},
        {QStringLiteral("natural"),
         {QStringLiteral("我们明天下午三点开会，你记得带上笔记本电脑。"), QStringLiteral("把会议改到周四下午。"),
          QStringLiteral("帮我写一个 Python 函数，计算斐波那契数列。"), QStringLiteral("你帮我总结一下这篇文章的要点。")}},
        {QStringLiteral("written"),
         {QStringLiteral("我们明天下午三点开会，你记得携带笔记本电脑。"), QStringLiteral("将会议改至周四下午。"),
          QStringLiteral("帮我编写一个 Python 函数，用于计算斐波那契数列。"), QStringLiteral("你帮我总结这篇文章的要点。")}},
        {QStringLiteral("formal"),
         {QStringLiteral("我们定于明天下午三点开会，请您届时携带笔记本电脑。"), QStringLiteral("请将会议调整至周四下午。"),
          QStringLiteral("麻烦您帮忙编写一个 Python 函数，用于计算斐波那契数列。"),
          QStringLiteral("请您帮忙总结一下这篇文章的要点。")}},
        {QStringLiteral("honorific"),
         {QStringLiteral("我们定于明天下午三点开会，烦请您届时携带笔记本电脑，谢谢。"),
          QStringLiteral("烦请将会议调整至周四下午，非常感谢。"),
          QStringLiteral("烦请您帮忙编写一个 Python 函数，用于计算斐波那契数列，非常感谢。"),
          QStringLiteral("劳烦您帮忙总结这篇文章的要点，谢谢。")}},
    };
    return table;
}

QStringList ToneExamples::localFewshotOutputs(ToneLevel tone, const std::optional<QString>& customTone) {
    const auto& table = fewshotOutputsByTone();
    const QStringList natural = table.value(QStringLiteral("natural"));
    if (tone != ToneLevel::custom)
        return table.contains(toneKey(tone)) ? table.value(toneKey(tone)) : natural;
    const QString custom = customTone ? text::trimmedWhitespaceAndNewlines(*customTone) : QString();
    if (custom.isEmpty())
        return natural;
    // A custom register makes the toned examples misleading; keep the neutral two.
    return natural.mid(2, 2);
}

} // namespace zelk
