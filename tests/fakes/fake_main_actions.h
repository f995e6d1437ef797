#pragma once

#include "mainwindow/main_deps.h"

#include <QStringList>

namespace zelk::test {

// MainActions whose handlers only record their calls ("acceptSuggestion <entry>").
struct FakeMainActions {
    QStringList calls;
    bool accessibility = true;

    MainActions actions() {
        auto record = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
        MainActions a;
        a.startDictation = record("startDictation");
        a.runDemo = record("runDemo");
        a.dictionaryChanged = record("dictionaryChanged");
        a.promptAccessibility = record("promptAccessibility");
        a.hasAccessibility = [this] { return accessibility; };
        a.hotkeyChanged = record("hotkeyChanged");
        a.askRewrite = record("askRewrite");
        a.acceptSuggestion = [this](const QString& entry) { calls << QStringLiteral("acceptSuggestion ") + entry; };
        return a;
    }
};

} // namespace zelk::test
