#include "app/status_menu.h"

#include "core/settings.h"
#include "polish/polish_vocabulary.h"
#include "system/hotkey_option.h"

namespace zelk {

namespace {

MenuItem item(QString title, std::optional<MenuAction> action, QString shortcut = {}) {
    MenuItem m;
    m.title = std::move(title);
    m.action = action;
    m.shortcut = std::move(shortcut);
    return m;
}

MenuItem disabled(QString title) {
    MenuItem m = item(std::move(title), std::nullopt);
    m.enabled = false;
    return m;
}

MenuItem choice(QString title, MenuAction action, QVariant data, bool checked) {
    MenuItem m = item(std::move(title), action);
    m.data = std::move(data);
    m.checkable = true;
    m.checked = checked;
    m.radio = true;
    return m;
}

MenuItem modeMenu() {
    // The stored raw value, when it is one, names the title; check marks follow it too.
    const PolishMode stored = Settings::mode();
    MenuItem menu = item(QStringLiteral("整理模式：") + label(stored), std::nullopt);
    for (const PolishMode mode : allPolishModes) {
        if (mode == PolishMode::raw || mode == PolishMode::ask)
            continue;
        MenuItem m = choice(label(mode), MenuAction::selectMode, rawValue(mode), mode == stored);
        m.toolTip = menuTooltip(mode);
        menu.submenu.append(m);
    }
    return menu;
}

MenuItem toneMenu() {
    const ToneLevel stored = Settings::toneLevel();
    MenuItem menu = item(QStringLiteral("语气：") + label(stored), std::nullopt);
    for (const ToneLevel tone : allToneLevels)
        menu.submenu.append(choice(label(tone), MenuAction::selectTone, rawValue(tone), tone == stored));
    return menu;
}

MenuItem translateMenu() {
    const QString stored = Settings::translateTarget();
    MenuItem menu = item(QStringLiteral("翻译目标：") + stored, std::nullopt);
    for (const auto& name : Settings::translateTargets())
        menu.submenu.append(choice(name, MenuAction::selectTranslateTarget, name, name == stored));
    return menu;
}

MenuItem toggle(QString title, MenuAction action, bool on) {
    MenuItem m = item(std::move(title), action);
    m.checkable = true;
    m.checked = on;
    return m;
}

} // namespace

bool MenuItem::operator==(const MenuItem& o) const {
    return title == o.title && shortcut == o.shortcut && action == o.action && data == o.data && separator == o.separator &&
           enabled == o.enabled && checkable == o.checkable && checked == o.checked && radio == o.radio && toolTip == o.toolTip &&
           submenu == o.submenu;
}

QList<MenuItem> buildMenu(const MenuFacts& facts) {
    using A = MenuAction;
    QList<MenuItem> menu;
    menu << disabled(QStringLiteral("Zelk")) << MenuItem::line();
    menu << item(QStringLiteral("打开 Zelk"), A::showMainWindow, QStringLiteral("Ctrl+O")) << MenuItem::line();
    menu << item(QStringLiteral("开始 / 停止听写（") + HotkeyOption::label(Settings::toggleKey()) + QStringLiteral("）"),
                 A::toggleDictation, QStringLiteral("Ctrl+Space"));
    menu << item(QStringLiteral("粘贴上次结果"), A::pasteLast, QStringLiteral("Ctrl+V")) << MenuItem::line();
    menu << item(QStringLiteral("历史"), A::showHistory, QStringLiteral("Ctrl+H"));
    menu << item(QStringLiteral("速记"), A::showNotes, QStringLiteral("Ctrl+N"));
    menu << item(QStringLiteral("词典"), A::showDictionary);
    menu << item(QStringLiteral("设置"), A::showSettings, QStringLiteral("Ctrl+,"));
    menu << item(Settings::localized(QStringLiteral("新手引导…"), QStringLiteral("Getting started…")), A::showOnboarding);
    menu << MenuItem::line();
    menu << item(QStringLiteral("演示字幕（无识别）"), A::runDemo, QStringLiteral("Ctrl+D"));
    menu << item(QStringLiteral("隐藏胶囊"), A::hideCapsule) << MenuItem::line();
    menu << modeMenu() << toneMenu() << translateMenu();
    menu << toggle(QStringLiteral("按前台 App 自动切模式"), A::toggleAutoMode, Settings::autoMode());
    menu << toggle(QStringLiteral("免润色（原文直出）"), A::toggleSkipPolish, Settings::skipPolish());
    menu << MenuItem::line();
    if (!facts.hasAccessibility)
        menu << item(QStringLiteral("授予辅助功能权限（启用全局热键）…"), A::grantAccessibility) << MenuItem::line();
    if (facts.hasRewriteOriginal)
        menu << item(Settings::localized(QStringLiteral("复制改写前的原文"), QStringLiteral("Copy text before last rewrite")),
                     A::copyRewriteOriginal)
             << MenuItem::line();
    if (facts.availableUpdate) {
        const QString v = *facts.availableUpdate;
        menu << item(Settings::localized(QStringLiteral("有新版本 ") + v + QStringLiteral(" — 去下载…"),
                                         QStringLiteral("Update ") + v + QStringLiteral(" available — download…")),
                     A::openUpdatePage)
             << MenuItem::line();
    }
    menu << item(Settings::localized(QStringLiteral("检查更新…"), QStringLiteral("Check for Updates…")), A::checkForUpdates);
    menu << item(QStringLiteral("退出 Zelk"), A::quit, QStringLiteral("Ctrl+Q")) << MenuItem::line();
    menu << disabled(QStringLiteral("Zelk ") + facts.currentVersion);
    return menu;
}

} // namespace zelk
