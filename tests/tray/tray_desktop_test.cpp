// The tray on the test desktop: the menu a StatusNotifierItem host is sent, the
// menu Zelk draws itself for an XEmbed tray, and the icons on light and dark panels.

#include "app/status_menu.h"
#include "app/tray_icon.h"
#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "desktop/screenshot_stage.h"
#include "polish/endpoint_config.h"
#include "polish/route_choice.h"
#include "support/test_env.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

class Tray : public testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("zh"));
        facts.currentVersion = QStringLiteral("1.0");
    }
    test::TestHome home;
    MenuFacts facts;
};

// Runs a D-Bus call from another process while this one keeps answering.
QString callBus(const QStringList& args) {
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), QStringList{"call", "--session"} + args);
    test::waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 10000);
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError());
}

TEST_F(Tray, AStatusNotifierHostGetsRadioMarksAndNoKeysThatCannotWork) {
    TrayIcon tray;
    if (!tray.statusNotifier())
        GTEST_SKIP() << "no StatusNotifierItem host on this desktop";
    tray.setItems(buildMenu(facts));
    tray.show();
    // Qt registers the item from a bus connection of its own; ours is the only one here.
    const QRegularExpression ours(QStringLiteral(":\\d+\\.\\d+"));
    QString me;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            me = ours.match(callBus({"-d", "org.kde.StatusNotifierWatcher", "-o", "/StatusNotifierWatcher", "-m",
                                     "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                                     "RegisteredStatusNotifierItems"}))
                     .captured();
            return !me.isEmpty();
        },
        10000))
        << "the item did not register";
    const QString layout = callBus({"-d", me, "-o", "/MenuBar", "-m", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]"});
    ASSERT_TRUE(layout.contains(QStringLiteral("演示字幕"))) << me.toStdString() << ": " << layout.toStdString();
    EXPECT_EQ(layout.count(QStringLiteral("'toggle-type': <'radio'>")), 7 + 6 + int(Settings::translateTargets().size()) + 4);
    EXPECT_EQ(layout.count(QStringLiteral("'toggle-type': <'checkmark'>")), 2) << "the two switches";
    EXPECT_FALSE(layout.contains(QStringLiteral("'shortcut'"))) << layout.toStdString();
}

TEST_F(Tray, TheMenuDrawnForAnXEmbedTrayShowsRadioMarksAndItsKeysWork) {
    TrayIcon tray(nullptr, false);
    std::vector<MenuAction> triggered;
    tray.onTriggered = [&](MenuAction action, const QVariant&) { triggered.push_back(action); };
    tray.setItems(buildMenu(facts));
    QMenu* menu = tray.menu();
    int radios = 0;
    for (QAction* item : menu->actions())
        if (item->menu())
            for (QAction* choice : item->menu()->actions()) {
                ASSERT_TRUE(choice->actionGroup());
                EXPECT_TRUE(choice->actionGroup()->isExclusive());
                ++radios;
            }
    EXPECT_EQ(radios, 7 + 6 + int(Settings::translateTargets().size()) + 4);

    menu->popup(QPoint(200, 120));
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    test::serveEventsFor(300);
    const QRect area = menu->geometry().adjusted(-10, -10, 10, 10);
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_TRUE(shot.save(test::ScreenshotStage::artefactFolder(QStringLiteral("tray")) + QStringLiteral("/xembed-menu.png")));

    ASSERT_TRUE(test::xdotool({"key", "ctrl+d"}));
    ASSERT_TRUE(test::waitUntil([&] { return !triggered.empty(); })) << "Ctrl+D did nothing";
    EXPECT_EQ(triggered, std::vector<MenuAction>{MenuAction::runDemo});
    EXPECT_FALSE(menu->isVisible());
}

// The polish route item as the tray draws it: the route in use marked, a route
// that cannot polish greyed out and inert.
TEST_F(Tray, ThePolishRouteItemGreysOutWhatCannotPolish) {
    home.preferences().setValue(PolishEndpoint::urlKey, QStringLiteral("http://127.0.0.1:11434/v1"));
    home.preferences().setValue(PolishRouteChoice::key, QStringLiteral("endpoint"));
    TrayIcon tray(nullptr, false);
    std::vector<std::pair<MenuAction, QString>> triggered;
    tray.onTriggered = [&](MenuAction action, const QVariant& data) { triggered.emplace_back(action, data.toString()); };
    tray.setItems(buildMenu(facts));
    QMenu* routes = nullptr;
    for (QAction* item : tray.menu()->actions())
        if (item->menu() && item->text().startsWith(QStringLiteral("润色方式：")))
            routes = item->menu();
    ASSERT_TRUE(routes);
    EXPECT_EQ(routes->menuAction()->text(), QStringLiteral("润色方式：我的接口"));
    QStringList shown;
    for (QAction* choice : routes->actions())
        shown << choice->text() + (choice->isEnabled() ? "" : " (off)") + (choice->isChecked() ? " ✓" : "");
    EXPECT_EQ(shown, (QStringList{"Zelk 云 (off)", "我的接口 ✓", "本地 (off)", "关闭"}));

    routes->actions()[0]->trigger();
    routes->actions()[3]->trigger();
    EXPECT_EQ(triggered, (std::vector<std::pair<MenuAction, QString>>{{MenuAction::selectPolishRoute, "off"}}));
}

// Each icon on a light and a dark panel: some of it must stand well apart from
// the panel (the old flat light grey vanished on a light one).
TEST_F(Tray, EveryIconReadsOnALightAndADarkPanel) {
    const QList<QColor> panels{QColor("#f2f2f2"), QColor("#e8e8e8"), QColor("#2b2b2b"), QColor("#000000")};
    const QList<TrayPort::Look> looks{TrayPort::Look::idle, TrayPort::Look::recording, TrayPort::Look::refining};
    QImage strip(8 + looks.size() * 30, panels.size() * 30, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int row = 0; row < panels.size(); ++row) {
        p.fillRect(QRect(0, row * 30, strip.width(), 30), panels[row]);
        for (int col = 0; col < looks.size(); ++col) {
            const QRect at(8 + col * 30, row * 30 + 4, 22, 22);
            const QPixmap icon = TrayIcon::iconFor(looks[col], false).pixmap(22, 22);
            ASSERT_FALSE(icon.isNull());
            p.drawPixmap(at, icon);
            // The largest difference of one colour channel: a red disc stands out on a light panel too.
            int farthest = 0;
            const QImage drawn = strip.copy(at);
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb c = drawn.pixel(x, y);
                    const QRgb bg = panels[row].rgb();
                    farthest = std::max({farthest, std::abs(qRed(c) - qRed(bg)), std::abs(qGreen(c) - qGreen(bg)),
                                         std::abs(qBlue(c) - qBlue(bg))});
                }
            EXPECT_GT(farthest, 120) << "look " << col << " on " << panels[row].name().toStdString();
        }
    }
    p.end();
    ASSERT_TRUE(
        strip.scaled(strip.size() * 3)
            .save(test::ScreenshotStage::artefactFolder(QStringLiteral("tray")) + QStringLiteral("/icons-on-panels.png")));
    // Recording is told apart by colour, not only by shape.
    const QImage recording = TrayIcon::iconFor(TrayPort::Look::recording, false).pixmap(22, 22).toImage();
    EXPECT_GT(QColor(recording.pixel(11, 2)).hsvSaturationF(), 0.5);
}

} // namespace
