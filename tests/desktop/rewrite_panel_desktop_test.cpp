#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "desktop/screenshot_stage.h"
#include "hud/rewrite_panel_window.h"
#include "platform/linux/x11_overlay_windows.h"
#include "platform/linux/x11_windows.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zelk;
using Kind = RewritePhase::Kind;

namespace {

bool activeWindowIsOurs() {
    const auto active = x11::activeWindow(x11::display());
    return active && x11::windowPid(x11::display(), *active) == QCoreApplication::applicationPid();
}

// Notes the keys that reach a window; lets them go on.
class KeySeen : public QObject {
public:
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

class RewritePanelDesktop : public testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("zh-Hans")}; });
        panel = std::make_unique<RewritePanelWindow>(overlays, clock);
        panel->onReplace = [this] { calls << QStringLiteral("replace"); };
        panel->onCopy = [this] { calls << QStringLiteral("copy"); };
        panel->onDiscard = [this] {
            calls << QStringLiteral("discard");
            panel->close();
        };
    }
    void TearDown() override { panel.reset(); }

    void revealAll() {
        for (int i = 0; i < 100 && panel->phase().kind == Kind::streaming; ++i)
            clock.advance(RewritePanelModel::revealTick);
        ASSERT_EQ(panel->phase().kind, Kind::done);
    }

    test::TestHome home;
    // The typewriter moves only when a test says so.
    VirtualClock clock;
    X11OverlayWindows overlays;
    std::unique_ptr<RewritePanelWindow> panel;
    QStringList calls;
};

TEST_F(RewritePanelDesktop, ThePanelTakesTheKeysWhileOpenAndGivesTheFocusBackWhenClosed) {
    ZELK_SKIP_WITHOUT_DESKTOP(true);
    LinuxDesktop desktop;
    auto mousepad = test::launchMousepad();
    ASSERT_TRUE(mousepad->waitUntilActive());
    const auto field = test::waitForFocusedElement(desktop.accessibility);
    ASSERT_TRUE(field);
    ASSERT_TRUE(test::xdotool({"type", "one "}));

    panel->open(QStringLiteral("原文"), QStringLiteral("改正式一点"), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return panel->window()->isActive() && activeWindowIsOurs(); }, 5000))
        << "the panel did not get the keyboard focus";
    panel->deliver(QStringLiteral("结果"));
    KeySeen seen;
    panel->window()->installEventFilter(&seen);
    ASSERT_TRUE(test::xdotool({"key", "Return"})); // while streaming: nothing, and never reaches mousepad
    ASSERT_TRUE(test::xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(test::xdotool({"key", "F12"})); // a marker: the keys before it have arrived
    ASSERT_TRUE(test::waitUntil([&] { return seen.keys.contains(Qt::Key_F12); }, 5000));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
    revealAll();
    ASSERT_TRUE(test::xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(test::xdotool({"type", "x"})); // passes on to the panel's content, not to mousepad
    ASSERT_TRUE(test::xdotool({"key", "Return"}));
    ASSERT_TRUE(test::xdotool({"key", "Escape"}));
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() >= 3; }, 5000)) << calls.join(",").toStdString();
    EXPECT_EQ(calls, (QStringList{"copy", "replace", "discard"}));
    EXPECT_FALSE(panel->isVisible());

    // Closed: the window manager hands the focus back and typing goes on in mousepad.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto active = x11::activeWindow(x11::display());
            return active && x11::windowPid(x11::display(), *active) == mousepad->pid();
        },
        5000))
        << "mousepad did not get the focus back";
    ASSERT_TRUE(test::xdotool({"type", "two"}));
    EXPECT_TRUE(test::waitUntil([&] { return desktop.accessibility.value(*field) == "one two"; }, 5000))
        << "mousepad holds: " << desktop.accessibility.value(*field).value_or("<none>").toStdString();
}

TEST_F(RewritePanelDesktop, TheTranslateMenuOpensByAClickAndReturnThereChoosesALanguage) {
    panel->onRetarget = [this](const QString& language) { calls << QStringLiteral("retarget ") + language; };
    panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    panel->deliver(QStringLiteral("结果"));
    revealAll();
    ASSERT_TRUE(test::waitUntil([&] { return panel->window()->isActive(); }, 5000));
    auto* button = panel->window()->rootObject()->findChild<QQuickItem*>(QStringLiteral("translateButton"));
    auto* menu = panel->window()->rootObject()->findChild<QObject*>(QStringLiteral("translateMenu"));
    ASSERT_TRUE(button && menu);
    ASSERT_TRUE(test::waitUntil([&] { return button->width() > 0 && button->isEnabled(); }, 5000));
    const QPoint at =
        panel->window()->mapToGlobal(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    ASSERT_TRUE(test::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    ASSERT_TRUE(test::xdotool({"click", "1"}));
    ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }, 5000)) << "the menu did not open";
    ASSERT_TRUE(test::xdotool({"key", "Down", "Down", "Return"}));
    ASSERT_TRUE(test::waitUntil([&] { return !calls.isEmpty(); }, 5000));
    EXPECT_EQ(calls, QStringList{QStringLiteral("retarget English")});
    EXPECT_TRUE(panel->isVisible());
    test::xdotool({"mousemove", "5", "5"});
}

TEST_F(RewritePanelDesktop, CarriesItsWindowManagerHintsAndStaysAbove) {
    panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return panel->window()->isExposed(); }, 5000));
    QProcess xprop;
    xprop.start("xprop",
                {"-id", QString::number(panel->window()->winId()), "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_DESKTOP"});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    const QString out = QString::fromUtf8(xprop.readAllStandardOutput());
    for (const char* expected : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE",
                                 "_NET_WM_WINDOW_TYPE_UTILITY", "4294967295"})
        EXPECT_TRUE(out.contains(QLatin1String(expected))) << expected << " missing in:\n" << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("NOTIFICATION"))) << out.toStdString();
}

// ---- Screenshots of every phase, saved under build/<preset>/artefacts/rewrite-panel/ ----

struct ShotRow {
    const char* name;
    bool compositor;
    bool dark;
};
void PrintTo(const ShotRow& row, std::ostream* os) { *os << row.name; }

class RewritePanelScreenshots : public RewritePanelDesktop, public testing::WithParamInterface<ShotRow> {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        stage.set(GetParam().compositor, GetParam().dark, 40, [this] { return overlays.compositing(); });
        if (IsSkipped() || HasFatalFailure())
            return;
        RewritePanelDesktop::SetUp();
        folder = test::ScreenshotStage::artefactFolder(QStringLiteral("rewrite-panel/") + GetParam().name);
        test::xdotool({"mousemove", "5", "5"});
    }
    void TearDown() override {
        RewritePanelDesktop::TearDown();
        stage.clear();
    }

    // Waits until the screen shows the new state, then until it holds still for a moment.
    void shoot(const QString& name) {
        QQuickView* view = panel->window();
        const QRect free = QGuiApplication::screens().first()->availableGeometry();
        // Qt learns the window's place from the window manager a little after the first show.
        ASSERT_TRUE(test::waitUntil(
            [&] { return view->isExposed() && view->position() == RewritePanelWindow::homePosition(free, view->width()); }, 5000))
            << "the panel is at " << view->x() << "," << view->y() << " " << view->width() << " wide, not at "
            << RewritePanelWindow::homePosition(free, view->width()).x() << ","
            << RewritePanelWindow::homePosition(free, view->width()).y();
        // The new state has been drawn, and a few frames after it have reached the screen.
        int swaps = 0;
        auto c = QObject::connect(view, &QQuickWindow::frameSwapped, [&] { ++swaps; });
        ASSERT_TRUE(test::waitUntil(
            [&] {
                view->update();
                return swaps >= 3;
            },
            5000));
        QObject::disconnect(c);
        const QRect area = view->geometry();
        QScreen* screen = QGuiApplication::screens().first();
        auto grab = [&] { return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(); };
        // Until two grabs agree (the pulsing texts never rest, so that wait is bounded).
        QImage now = grab();
        QImage last = now;
        test::waitUntil(
            [&] {
                now = grab();
                const bool same = now == last;
                last = now;
                return same;
            },
            600);
        ASSERT_TRUE(now.save(folder + "/" + name + ".png"));
    }

    test::ScreenshotStage stage;
    QString folder;
};

TEST_P(RewritePanelScreenshots, EveryPhaseInBothLanguages) {
    for (const QString lang : {"zh", "en"}) {
        home.preferences().setValue(Settings::Key::appLanguage, lang);
        const bool zh = lang == "zh";
        const QString original =
            zh ? QStringLiteral("周五的评审改到下周一上午十点，地点不变，请大家提前把材料发到群里。")
               : QStringLiteral("hey team, the review on friday moves to monday 10am, same room, send your slides before");
        const QString first = zh ? QStringLiteral("改正式一点") : QStringLiteral("make it formal");
        const QString result =
            zh ? QStringLiteral(
                     "各位同事：原定于本周五的评审会议调整至下周一上午十点举行，会议地点不变。请各位于会前将相关材料发送至工作群"
                     "，以便大家提前查阅。谢谢配合！")
               : QStringLiteral(
                     "Dear team,\n\nThe review originally scheduled for Friday has been moved to Monday at 10:00 a.m. "
                     "The meeting room remains the same. Please share your slides in the group chat beforehand "
                     "so everyone can review them in advance.\n\nThank you.");

        panel->open(original, first, std::nullopt);
        shoot(lang + "-thinking");

        panel->deliver(result);
        for (int i = 0; i < 20; ++i) // the typewriter mid-way
            clock.advance(RewritePanelModel::revealTick);
        shoot(lang + "-streaming");

        panel->deliver(result);
        revealAll();
        shoot(lang + "-done");

        panel->setCopied(true);
        shoot(lang + "-copied");

        panel->setListening(true);
        shoot(lang + "-listening");

        panel->beginRound(zh ? QStringLiteral("再短一点，语气轻松些") : QStringLiteral("shorter and more relaxed"), std::nullopt);
        shoot(lang + "-thinking-new-round");

        panel->fail(zh ? QStringLiteral("Zelk 云服务暂不可用，已保留原文")
                       : QStringLiteral("Zelk Cloud is unavailable right now — original text kept"));
        shoot(lang + "-failed-with-result");

        panel->open(original, first, std::nullopt);
        panel->fail(QStringLiteral("选区或指令太长，云润色处理不了（选区 ≤4000 字、指令 ≤500 字）"));
        shoot(lang + "-failed");

        // A long trail and a translation: the header shows the last three, the newest highlighted.
        panel->open(original, first, std::nullopt);
        for (const QString& more :
             {zh ? QStringLiteral("更短") : QStringLiteral("shorter"),
              zh ? QStringLiteral("加上会议室编号 302") : QStringLiteral("add the room number 302"), QStringLiteral("→ 日本語")})
            panel->beginRound(more, more.startsWith(QStringLiteral("→")) ? std::optional<QString>(QStringLiteral("日本語"))
                                                                         : std::nullopt);
        panel->deliver(
            QStringLiteral("チームの皆さん\n金曜日のレビューは月曜日の午前10時に変更になりました。会議室は302号室のままです。事前"
                           "にスライドをグループチャットで共有してください。"));
        revealAll();
        shoot(lang + "-translated");

        // The translate menu, opened by a click as a user would.
        auto* button = panel->window()->rootObject()->findChild<QQuickItem*>(QStringLiteral("translateButton"));
        ASSERT_TRUE(button);
        const QPoint at =
            panel->window()->mapToGlobal(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        ASSERT_TRUE(test::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
        ASSERT_TRUE(test::xdotool({"click", "1"}));
        auto* menu = panel->window()->rootObject()->findChild<QObject*>(QStringLiteral("translateMenu"));
        ASSERT_TRUE(menu);
        ASSERT_TRUE(test::waitUntil([&] { return menu->property("opened").toBool(); }, 5000)) << "the menu did not open";
        shoot(lang + "-translate-menu");
        QMetaObject::invokeMethod(menu, "close");
        test::xdotool({"mousemove", "5", "5"});
        panel->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, RewritePanelScreenshots,
                         testing::Values(ShotRow{"opaque-light", false, false}, ShotRow{"opaque-dark", false, true},
                                         ShotRow{"composited-light", true, false}, ShotRow{"composited-dark", true, true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
