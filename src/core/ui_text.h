#pragma once

#include <QString>
#include <QStringList>

#include <concepts>

// Every text a user sees, in Chinese and English, comes from the catalogue
// src/core/ui_texts.json. Include the generated header of a text's group:
//   #include "core/texts/capsule.h"
//   uiText(txt::capsule::listening)
//   uiText(txt::capsule::pasted{.app = name, .count = n})
// A misspelt key or placeholder, or a placeholder left out, fails the build.
namespace zelk {

enum class UiLanguage { chinese, english };

// The interface language: Settings::resolvedLanguage() at the time of the call.
UiLanguage currentUiLanguage();

namespace uiTextCatalogue {
struct Entry {
    const char* key;
    const char16_t* zh;
    const char16_t* en;
    const char16_t* enOne;    // the English form for a {count} of 1, or nullptr
    const char* placeholders; // space-separated and sorted, as the generated structs hold them
};
// Every entry, in the catalogue's order.
extern const Entry* const all[];
extern const int count;
} // namespace uiTextCatalogue

// Names one text of the catalogue.
struct TextKey {
    const uiTextCatalogue::Entry* entry;
};

// The value of a placeholder. It has no default, so a placeholder left out of
// a designated initializer does not compile.
class TextValue {
public:
    TextValue(const QString& text) : m_text(text) {}
    template <std::integral N>
    requires(!std::same_as<N, bool> && !std::same_as<N, char>) TextValue(N number) : m_text(QString::number(number)) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

QString uiText(TextKey key, UiLanguage language = currentUiLanguage());

namespace uiTextCatalogue {
// The key's form with its placeholders filled in one pass, so a value that
// looks like a placeholder stays as it is. `values` follow `placeholders`.
QString format(TextKey key, UiLanguage language, const QStringList& values);
} // namespace uiTextCatalogue

template <typename Args>
requires requires(const Args& args) {
    { Args::catalogueKey } -> std::convertible_to<TextKey>;
    { args.placeholderValues() } -> std::convertible_to<QStringList>;
}
QString uiText(const Args& args, UiLanguage language = currentUiLanguage()) {
    return uiTextCatalogue::format(Args::catalogueKey, language, args.placeholderValues());
}

} // namespace zelk
