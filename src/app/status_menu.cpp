#include "app/status_menu.h"

#include "core/settings.h"
#include "core/texts/tray.h"
#include "core/ui_text.h"
#include "polish/polish_vocabulary.h"
#include "polish/route_choice.h"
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
    MenuItem menu = item(uiText(txt::tray::modeMenu{.mode = label(stored)}), std::nullopt);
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
    MenuItem menu = item(uiText(txt::tray::toneMenu{.tone = label(stored)}), std::nullopt);
    for (const ToneLevel tone : allToneLevels)
        menu.submenu.append(choice(label(tone), MenuAction::selectTone, rawValue(tone), tone == stored));
    return menu;
}

MenuItem translateMenu() {
    const QString stored = Settings::translateTarget();
    MenuItem menu = item(uiText(txt::tray::translateMenu{.language = stored}), std::nullopt);
    for (const auto& name : Settings::translateTargets())
        menu.submenu.append(choice(name, MenuAction::selectTranslateTarget, name, name == stored));
    return menu;
}

// Names the route that polishes now; a route that cannot polish is shown but not offered.
MenuItem routeMenu(const MenuFacts& facts) {
    const ChosenRoute now = PolishRouteChoice::effective(facts.cloudSignedIn, facts.localPolishSupported);
    MenuItem menu = item(uiText(txt::tray::routeMenu{.route = PolishRouteChoice::label(now)}), std::nullopt);
    for (const auto& offer : PolishRouteChoice::offers(facts.cloudSignedIn, facts.localPolishSupported)) {
        MenuItem m = choice(PolishRouteChoice::label(offer.route), MenuAction::selectPolishRoute,
                            PolishRouteChoice::rawValue(offer.route), offer.route == now);
        m.enabled = offer.available;
        menu.submenu.append(m);
    }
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
    menu << item(uiText(txt::tray::open), A::showMainWindow, QStringLiteral("Ctrl+O")) << MenuItem::line();
    menu << item(uiText(txt::tray::toggleDictation{.key = HotkeyOption::displayLabel(Settings::toggleKey())}), A::toggleDictation,
                 QStringLiteral("Ctrl+Space"));
    menu << item(uiText(txt::tray::pasteLast), A::pasteLast, QStringLiteral("Ctrl+V")) << MenuItem::line();
    menu << item(uiText(txt::tray::history), A::showHistory, QStringLiteral("Ctrl+H"));
    menu << item(uiText(txt::tray::notes), A::showNotes, QStringLiteral("Ctrl+N"));
    menu << item(uiText(txt::tray::dictionary), A::showDictionary);
    menu << item(uiText(txt::tray::settings), A::showSettings, QStringLiteral("Ctrl+,"));
    menu << item(uiText(txt::tray::onboarding), A::showOnboarding);
    menu << MenuItem::line();
    menu << item(uiText(txt::tray::demo), A::runDemo, QStringLiteral("Ctrl+D"));
    menu << item(uiText(txt::tray::hideCapsule), A::hideCapsule) << MenuItem::line();
    menu << modeMenu() << toneMenu() << translateMenu() << routeMenu(facts);
    menu << toggle(uiText(txt::tray::autoMode), A::toggleAutoMode, Settings::autoMode());
    menu << toggle(uiText(txt::tray::skipPolish), A::toggleSkipPolish, Settings::skipPolish());
    menu << MenuItem::line();
    if (!facts.hasAccessibility)
        menu << item(uiText(txt::tray::grantAccessibility), A::grantAccessibility) << MenuItem::line();
    if (facts.hasRewriteOriginal)
        menu << item(uiText(txt::tray::copyRewriteOriginal), A::copyRewriteOriginal) << MenuItem::line();
    if (facts.availableUpdate) {
        menu << item(uiText(txt::tray::updateAvailable{.version = *facts.availableUpdate}), A::openUpdatePage)
             << MenuItem::line();
    }
    menu << item(uiText(txt::tray::checkForUpdates), A::checkForUpdates);
    menu << item(uiText(txt::tray::quit), A::quit, QStringLiteral("Ctrl+Q")) << MenuItem::line();
    menu << disabled(QStringLiteral("Zelk ") + facts.currentVersion);
    return menu;
}

} // namespace zelk
