// ZELK_APPEARANCE forces the main window's look; any other value leaves it to the setting.
#include "webwindow/main_window.h"
#include "webwindow/web_host_view.h"

#include <gtest/gtest.h>

using namespace zelk;

namespace {

struct AppearanceRow {
    const char* name;
    const char* value; // nullptr: unset
    std::optional<bool> forcedDark;
    const char* scriptLine; // expected in the user script, or nullptr
};

TEST(MainWindowAppearance, EnvironmentForcesLightOrDarkOnly) {
    const AppearanceRow rows[] = {
        {"unset", nullptr, std::nullopt, nullptr},
        {"dark", "dark", true, "window.__ZELK_APPEARANCE__ = \"dark\";"},
        {"light", "light", false, "window.__ZELK_APPEARANCE__ = \"light\";"},
        {"other words are ignored", "Dark", std::nullopt, nullptr},
        {"script text is never passed through", "dark\";alert(1);//", std::nullopt, nullptr},
    };
    const QByteArray saved = qgetenv("ZELK_APPEARANCE");
    for (const AppearanceRow& row : rows) {
        if (row.value)
            qputenv("ZELK_APPEARANCE", row.value);
        else
            qunsetenv("ZELK_APPEARANCE");
        EXPECT_EQ(MainWindowController::forcedDark(), row.forcedDark) << row.name;
        const QString script = WebHostView::userScript();
        EXPECT_TRUE(script.startsWith(QStringLiteral("window.__ZELK_NATIVE__ = true;"))) << row.name;
        EXPECT_EQ(script.count(QStringLiteral("__ZELK_APPEARANCE__")), row.scriptLine ? 1 : 0) << row.name;
        if (row.scriptLine)
            EXPECT_TRUE(script.contains(QString::fromUtf8(row.scriptLine))) << row.name;
    }
    if (saved.isNull())
        qunsetenv("ZELK_APPEARANCE");
    else
        qputenv("ZELK_APPEARANCE", saved);
}

TEST(MainWindowAppearance, TheUserScriptBringsTheWebChannel) {
    const QString script = WebHostView::userScript();
    EXPECT_TRUE(script.contains(QStringLiteral("QWebChannel")));
    EXPECT_TRUE(script.contains(QStringLiteral("window.zelkNative")));
}

} // namespace
