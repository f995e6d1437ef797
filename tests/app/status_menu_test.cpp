#include "app/status_menu.h"

#include "core/settings.h"
#include "polish/endpoint_config.h"
#include "polish/polish_vocabulary.h"
#include "polish/route_choice.h"
#include "support/test_env.h"

#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zelk;
namespace K = Settings::Key;

namespace {

const MenuItem* find(const QList<MenuItem>& items, const QString& prefix) {
    for (const auto& item : items)
        if (!item.separator && item.title.startsWith(prefix))
            return &item;
    return nullptr;
}
// The item would point into a list gone at the end of the statement.
const MenuItem* find(QList<MenuItem>&& items, const QString& prefix) = delete;

QStringList titles(const QList<MenuItem>& items) {
    QStringList out;
    for (const auto& item : items)
        out << (item.separator ? QStringLiteral("—") : item.title);
    return out;
}

QStringList checked(const MenuItem& menu) {
    QStringList out;
    for (const auto& item : menu.submenu)
        if (item.checked)
            out << item.title;
    return out;
}

class StatusMenu : public ::testing::Test {
protected:
    void SetUp() override { home.preferences().setValue(K::appLanguage, QStringLiteral("zh")); }
    test::TestHome home;
    MenuFacts facts{true, false, std::nullopt, QStringLiteral("1.2.3")};
};

TEST_F(StatusMenu, ItemsInOrderWithKeys) {
    const auto menu = buildMenu(facts);
    const QStringList expected{"Zelk",
                               "—",
                               "打开 Zelk",
                               "—",
                               "开始 / 停止听写（F2）",
                               "粘贴上次结果",
                               "—",
                               "历史",
                               "速记",
                               "词典",
                               "设置",
                               "新手引导…",
                               "—",
                               "演示字幕（无识别）",
                               "隐藏胶囊",
                               "—",
                               "整理模式：" + label(PolishMode::clean),
                               "语气：" + label(ToneLevel::natural),
                               "翻译目标：English",
                               "润色方式：关闭",
                               "按前台 App 自动切模式",
                               "免润色（原文直出）",
                               "—",
                               "检查更新…",
                               "退出 Zelk",
                               "—",
                               "Zelk 1.2.3"};
    EXPECT_EQ(titles(menu), expected);
    EXPECT_FALSE(menu.first().enabled);
    EXPECT_FALSE(menu.last().enabled);
    EXPECT_FALSE(menu.last().action);
    QStringList keys;
    for (const auto& item : menu)
        if (!item.shortcut.isEmpty())
            keys << item.title + "=" + item.shortcut;
    EXPECT_EQ(keys, (QStringList{"打开 Zelk=Ctrl+O", "开始 / 停止听写（F2）=Ctrl+Space", "粘贴上次结果=Ctrl+V", "历史=Ctrl+H",
                                 "速记=Ctrl+N", "设置=Ctrl+,", "演示字幕（无识别）=Ctrl+D", "退出 Zelk=Ctrl+Q"}));
}

TEST_F(StatusMenu, OneOfManyChoicesAreRadioItemsAndSwitchesAreNot) {
    const auto menu = buildMenu(facts);
    int radios = 0;
    for (const auto& item : menu) {
        EXPECT_FALSE(item.radio) << item.title.toStdString();
        for (const auto& choice : item.submenu) {
            EXPECT_TRUE(choice.radio && choice.checkable) << choice.title.toStdString();
            ++radios;
        }
    }
    EXPECT_EQ(radios, 7 + 6 + int(Settings::translateTargets().size()) + 4);
    EXPECT_TRUE(find(menu, QStringLiteral("按前台 App"))->checkable);
}

struct RouteRow {
    const char* name;
    bool signedIn;
    bool localSupported;
    QJsonObject prefs;
    QString title;
    QStringList offered; // the routes that can be picked
};

// The route item says which route polishes now and offers only those that can.
TEST_F(StatusMenu, PolishRouteItemNamesTheRouteThatPolishes) {
    const QJsonObject endpoint{{PolishEndpoint::urlKey, "http://127.0.0.1:11434/v1"}, {PolishEndpoint::modelKey, "qwen2.5:7b"}};
    QJsonObject endpointChosen = endpoint;
    endpointChosen.insert(PolishRouteChoice::key, "endpoint");
    QJsonObject verbatim = endpointChosen;
    verbatim.insert(K::skipPolish, true);
    const RouteRow rows[] = {
        {"nothing set up", false, true, {}, "润色方式：关闭", {"关闭"}},
        {"signed in", true, true, {}, "润色方式：Zelk 云", {"Zelk 云", "关闭"}},
        {"local switched on", false, true, {{K::localPolish, true}}, "润色方式：本地", {"本地", "关闭"}},
        {"local that cannot run here", false, false, {{K::localPolish, true}}, "润色方式：关闭", {"关闭"}},
        {"endpoint set up, cloud chosen", true, true, endpoint, "润色方式：Zelk 云", {"Zelk 云", "我的接口", "关闭"}},
        {"endpoint chosen", true, true, endpointChosen, "润色方式：我的接口", {"Zelk 云", "我的接口", "关闭"}},
        {"verbatim output wins", true, true, verbatim, "润色方式：关闭", {"Zelk 云", "我的接口", "关闭"}},
    };
    for (const RouteRow& row : rows) {
        for (const QString& k : {QString(PolishEndpoint::urlKey), QString(PolishEndpoint::modelKey), PolishRouteChoice::key,
                                 QString(K::localPolish), QString(K::skipPolish)})
            home.preferences().remove(k);
        for (auto it = row.prefs.begin(); it != row.prefs.end(); ++it)
            home.preferences().setValue(it.key(), it.value());
        MenuFacts f = facts;
        f.cloudSignedIn = row.signedIn;
        f.localPolishSupported = row.localSupported;
        const QList<MenuItem> menu = buildMenu(f);
        const auto* route = find(menu, QStringLiteral("润色方式："));
        ASSERT_TRUE(route) << row.name;
        EXPECT_EQ(route->title, row.title) << row.name;
        QStringList offered;
        for (const auto& choice : route->submenu)
            if (choice.enabled)
                offered << choice.title;
        EXPECT_EQ(offered, row.offered) << row.name;
        EXPECT_EQ(checked(*route), QStringList{row.title.section(u'：', 1)}) << row.name;
    }
}

TEST_F(StatusMenu, ToggleTitleNamesTheChosenKey) {
    home.preferences().setValue(K::toggleKey, 96); // F5
    const auto menu = buildMenu(facts);
    EXPECT_TRUE(find(menu, "开始 / 停止听写（F5）"));
}

TEST_F(StatusMenu, ToneOutsideTheRangeReadsNatural) {
    home.preferences().setValue(K::toneLevel, 9);
    const auto menu = buildMenu(facts);
    const auto* tone = find(menu, "语气：");
    ASSERT_TRUE(tone);
    ASSERT_EQ(tone->submenu.size(), 6);
    EXPECT_EQ(tone->title, "语气：" + label(ToneLevel::natural));
    EXPECT_EQ(checked(*tone), QStringList{label(ToneLevel::natural)});
    EXPECT_EQ(tone->submenu[1].data.toInt(), 2);
}

TEST_F(StatusMenu, StoredRawModeIsNamedButNotOffered) {
    home.preferences().setValue(K::mode, QStringLiteral("raw"));
    const auto menu = buildMenu(facts);
    const auto* mode = find(menu, "整理模式：");
    ASSERT_TRUE(mode);
    QStringList raws;
    for (const auto& item : mode->submenu)
        raws << item.data.toString();
    EXPECT_EQ(raws, (QStringList{"clean", "prompt", "commit", "task", "doc", "translate", "custom"}));
    EXPECT_TRUE(checked(*mode).isEmpty());
    EXPECT_EQ(mode->title, "整理模式：" + label(PolishMode::raw));
}

TEST_F(StatusMenu, InvalidModeChecksClean) {
    home.preferences().setValue(K::mode, QStringLiteral("polish"));
    const auto menu = buildMenu(facts);
    const auto* mode = find(menu, "整理模式：");
    ASSERT_TRUE(mode);
    EXPECT_TRUE(mode->submenu[0].checked);
    EXPECT_EQ(mode->title, "整理模式：" + mode->submenu[0].title);
}

TEST_F(StatusMenu, TranslateTargetsAndToggles) {
    home.preferences().setValue(K::translateTarget, QStringLiteral("日本語"));
    home.preferences().setValue(K::autoMode, true);
    const auto menu = buildMenu(facts);
    const auto* translate = find(menu, "翻译目标：");
    ASSERT_TRUE(translate);
    EXPECT_EQ(translate->title, QStringLiteral("翻译目标：日本語"));
    EXPECT_EQ(checked(*translate), QStringList{"日本語"});
    EXPECT_EQ(translate->submenu.size(), Settings::translateTargets().size());
    EXPECT_TRUE(find(menu, "按前台 App 自动切模式")->checked);
    EXPECT_FALSE(find(menu, "免润色（原文直出）")->checked);
}

struct ConditionalCase {
    const char* name;
    MenuFacts facts;
    const char* language;
    QStringList afterToggles; // from the separator after the plain-output toggle to the end
};

void PrintTo(const ConditionalCase& c, std::ostream* os) { *os << c.name; }

class ConditionalItems : public StatusMenu, public ::testing::WithParamInterface<ConditionalCase> {};

TEST_P(ConditionalItems, AppearInOrder) {
    home.preferences().setValue(K::appLanguage, QString::fromLatin1(GetParam().language));
    const auto items = buildMenu(GetParam().facts);
    const auto skipPolish = std::find_if(items.begin(), items.end(),
                                         [](const MenuItem& item) { return item.action == MenuAction::toggleSkipPolish; });
    ASSERT_NE(skipPolish, items.end());
    EXPECT_EQ(titles(items).mid(skipPolish - items.begin() + 1), GetParam().afterToggles);
}

INSTANTIATE_TEST_SUITE_P(
    StatusMenu, ConditionalItems,
    ::testing::Values(ConditionalCase{"AccessibilityGranted",
                                      {true, false, std::nullopt, "1.0"},
                                      "zh",
                                      {"—", "检查更新…", "退出 Zelk", "—", "Zelk 1.0"}},
                      ConditionalCase{"AccessibilityMissing",
                                      {false, false, std::nullopt, "1.0"},
                                      "zh",
                                      {"—", "授予辅助功能权限（启用全局热键）…", "—", "检查更新…", "退出 Zelk", "—", "Zelk 1.0"}},
                      ConditionalCase{"EverythingChinese",
                                      {false, true, QStringLiteral("2.0"), "1.0"},
                                      "zh",
                                      {"—", "授予辅助功能权限（启用全局热键）…", "—", "复制改写前的原文", "—",
                                       "有新版本 2.0 — 去下载…", "—", "检查更新…", "退出 Zelk", "—", "Zelk 1.0"}},
                      ConditionalCase{"EverythingEnglish",
                                      {true, true, QStringLiteral("2.0"), "1.0"},
                                      "en",
                                      {"—", "Copy text before last rewrite", "—", "Update 2.0 available — download…", "—",
                                       "Check for Updates…", "Quit Zelk", "—", "Zelk 1.0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusMenu, EnglishOnboardingTitle) {
    home.preferences().setValue(K::appLanguage, QStringLiteral("en"));
    const auto menu = buildMenu(facts);
    EXPECT_TRUE(find(menu, "Getting started…"));
}

// Every title and tooltip, submenus included, with every conditional item present.
void walk(const QList<MenuItem>& items, QStringList& out) {
    for (const auto& item : items) {
        if (item.separator)
            continue;
        // Translation targets are language names written in their own language.
        if (item.action == MenuAction::selectTranslateTarget)
            continue;
        out << item.title << item.toolTip;
        walk(item.submenu, out);
    }
}

TEST_F(StatusMenu, EnglishMenuShowsNoChineseAndNamesTheKeyInEnglish) {
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}]"));
    home.preferences().setValue(K::appLanguage, QStringLiteral("en"));
    home.preferences().setValue(K::toggleKey, 61); // right Alt
    home.preferences().setValue(K::toneLevel, rawValue(ToneLevel::custom));
    home.preferences().setValue(K::mode, QStringLiteral("custom"));
    QStringList shown;
    walk(buildMenu({false, true, QStringLiteral("2.0"), "1.0"}), shown);
    for (const auto& text : shown)
        EXPECT_FALSE(han.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Start / Stop Dictation (Right Alt)"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Translate To: English")));
}

} // namespace
