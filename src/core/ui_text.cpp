#include "core/ui_text.h"

#include "core/settings.h"

namespace zelk {

UiLanguage currentUiLanguage() { return Settings::isChinese() ? UiLanguage::chinese : UiLanguage::english; }

QString uiText(TextKey key, UiLanguage language) {
    return QString::fromUtf16(language == UiLanguage::chinese ? key.entry->zh : key.entry->en);
}

namespace uiTextCatalogue {

QString format(TextKey key, UiLanguage language, const QStringList& values) {
    const QStringList names = QString::fromLatin1(key.entry->placeholders).split(u' ', Qt::SkipEmptyParts);
    const qsizetype countSlot = names.indexOf(QStringLiteral("count"));
    const bool one = language == UiLanguage::english && key.entry->enOne && countSlot >= 0 && countSlot < values.size() &&
                     values[countSlot] == QLatin1String("1");
    const QString pattern = one ? QString::fromUtf16(key.entry->enOne) : uiText(key, language);
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == u'{') {
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            const qsizetype slot = close > i ? names.indexOf(pattern.mid(i + 1, close - i - 1)) : -1;
            if (slot >= 0 && slot < values.size()) {
                out += values[slot];
                i = close + 1;
                continue;
            }
        }
        out += pattern[i];
        ++i;
    }
    return out;
}

} // namespace uiTextCatalogue

} // namespace zelk
