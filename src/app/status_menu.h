#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace zelk {

// What a tray menu item asks the application to do.
enum class MenuAction {
    showMainWindow,
    toggleDictation,
    pasteLast,
    showHistory,
    showNotes,
    showDictionary,
    showSettings,
    showOnboarding,
    runDemo,
    hideCapsule,
    selectMode,
    selectTone,
    selectTranslateTarget,
    selectPolishRoute,
    toggleAutoMode,
    toggleSkipPolish,
    grantAccessibility,
    copyRewriteOriginal,
    openUpdatePage,
    checkForUpdates,
    quit
};

// One row of the tray menu, as plain data so the rules can be tested without a tray.
struct MenuItem {
    QString title;
    QString shortcut; // shown beside the title, e.g. "Ctrl+O"
    std::optional<MenuAction> action;
    QVariant data; // the represented value of a submenu choice
    bool separator = false;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool radio = false; // one choice of many: drawn with a radio mark
    QString toolTip;
    QList<MenuItem> submenu;

    static MenuItem line() {
        MenuItem m;
        m.separator = true;
        return m;
    }
    bool operator==(const MenuItem& other) const;
};

// Facts about the running application that decide the conditional items.
struct MenuFacts {
    bool hasAccessibility = true;
    bool hasRewriteOriginal = false;
    std::optional<QString> availableUpdate; // display version of a found release
    QString currentVersion;
    // What the polish route item offers: the cloud once signed in, the local
    // engine when it can run on this machine.
    bool cloudSignedIn = false;
    bool localPolishSupported = false;
};

// The status menu from top to bottom; texts and check marks come from the settings.
QList<MenuItem> buildMenu(const MenuFacts& facts);

} // namespace zelk
