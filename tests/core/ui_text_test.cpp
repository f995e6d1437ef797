#include "core/settings.h"
#include "core/text.h"
#include "core/texts/delivery.h"
#include "support/test_env.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

QSet<QString> placeholdersIn(const QString& form) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z][A-Za-z0-9]*)\\}"));
    QSet<QString> names;
    for (const auto& m : placeholder.globalMatch(form))
        names.insert(m.captured(1));
    return names;
}

bool hasHan(const QString& s) {
    for (char32_t c : s.toUcs4())
        if (text::isCJKIdeograph(c))
            return true;
    return false;
}

// Two placeholders in a different order per language, and a brace that is no placeholder.
const uiTextCatalogue::Entry kPair{"test.pair", u"{to} 收到 {from}（{x}）", u"{from} sent to {to} ({x})", nullptr, "from to"};
// English that says one thing differently from many.
const uiTextCatalogue::Entry kCount{"test.count", u"{count} 条，来自 {app}", u"{count} entries from {app}", u"1 entry from {app}",
                                    "app count"};

struct FormatCase {
    const char* name;
    UiLanguage language;
    QStringList values; // from, to
    const char* expected;
};

class UiTextFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UiTextFormat, FillsPlaceholdersByName) {
    const auto& c = GetParam();
    EXPECT_EQ(uiTextCatalogue::format(TextKey{&kPair}, c.language, c.values), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    UiText, UiTextFormat,
    ::testing::Values(FormatCase{"english", UiLanguage::english, {"Ann", "Bo"}, "Ann sent to Bo ({x})"},
                      FormatCase{"chineseOtherOrder", UiLanguage::chinese, {"Ann", "Bo"}, "Bo 收到 Ann（{x}）"},
                      // A value is never read again for placeholders.
                      FormatCase{"valueLooksLikePlaceholder", UiLanguage::english, {"{to}", "Bo"}, "{to} sent to Bo ({x})"},
                      FormatCase{"valueWithBraces", UiLanguage::english, {"{", "}"}, "{ sent to } ({x})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
    const char* name;
    UiLanguage language;
    const char* count;
    const char* expected;
};

class UiTextCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(UiTextCount, EnglishSaysOneApart) {
    const auto& c = GetParam();
    EXPECT_EQ(uiTextCatalogue::format(TextKey{&kCount}, c.language, {QStringLiteral("Notes"), QString::fromLatin1(c.count)}),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(UiText, UiTextCount,
                         ::testing::Values(CountCase{"englishOne", UiLanguage::english, "1", "1 entry from Notes"},
                                           CountCase{"englishMany", UiLanguage::english, "2", "2 entries from Notes"},
                                           CountCase{"englishNone", UiLanguage::english, "0", "0 entries from Notes"},
                                           CountCase{"englishEleven", UiLanguage::english, "11", "11 entries from Notes"},
                                           CountCase{"chineseOne", UiLanguage::chinese, "1", "1 条，来自 Notes"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UiText, FollowsTheInterfaceLanguageAtEachCall) {
    test::TestHome home;
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    EXPECT_EQ(uiText(txt::delivery::appQuit{.app = QStringLiteral("Mousepad")}), QStringLiteral("Mousepad has quit"));
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("zh"));
    EXPECT_EQ(uiText(txt::delivery::appQuit{.app = QStringLiteral("Mousepad")}), QStringLiteral("Mousepad 已退出"));
    EXPECT_EQ(uiText(txt::delivery::focusMoved, UiLanguage::english), QStringLiteral("input focus moved"));
}

TEST(UiText, EveryTextHasBothLanguagesWithTheSamePlaceholders) {
    ASSERT_GT(uiTextCatalogue::count, 0);
    for (int i = 0; i < uiTextCatalogue::count; ++i) {
        const TextKey key{uiTextCatalogue::all[i]};
        SCOPED_TRACE(key.entry->key);
        const QString zh = uiText(key, UiLanguage::chinese);
        const QString en = uiText(key, UiLanguage::english);
        EXPECT_FALSE(zh.trimmed().isEmpty());
        EXPECT_FALSE(en.trimmed().isEmpty());
        EXPECT_FALSE(hasHan(en)) << en.toStdString();
        const QStringList declared = QString::fromLatin1(key.entry->placeholders).split(u' ', Qt::SkipEmptyParts);
        const QSet<QString> expected(declared.begin(), declared.end());
        EXPECT_EQ(placeholdersIn(zh), expected);
        EXPECT_EQ(placeholdersIn(en), expected);
        if (key.entry->enOne) {
            EXPECT_TRUE(expected.contains(QStringLiteral("count")));
            EXPECT_TRUE(expected.contains(placeholdersIn(QString::fromUtf16(key.entry->enOne))));
            EXPECT_FALSE(hasHan(QString::fromUtf16(key.entry->enOne)));
        }
    }
}

} // namespace
