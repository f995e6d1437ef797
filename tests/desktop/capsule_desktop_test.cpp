#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "desktop/screenshot_stage.h"
#include "hud/capsule_panel.h"
#include "platform/linux/x11_overlay_windows.h"
#include "platform/linux/x11_windows.h"
#include "session/app_state.h"
#include "support/test_env.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zelk;

namespace {

QQuickItem* item(QQuickView* view, const char* name) {
    return view && view->rootObject() ? view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
}

// Waits until the window is mapped, exposed and has drawn a frame.
bool drawn(QQuickView* view) {
    if (!view)
        return false;
    bool swapped = false;
    auto c = QObject::connect(view, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    view->update();
    const bool ok = test::waitUntil([&] { return view->isExposed() && swapped; }, 5000);
    QObject::disconnect(c);
    return ok;
}

class Capsule : public testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        home.preferences().setValue(Settings::Key::capsuleOriginMigrated1028, true);
        Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("zh-Hans")}; });
        panel = std::make_unique<CapsulePanel>(state, overlays);
        panel->connect(
            [this](PolishMode mode) {
                selected.push_back(mode);
                Settings::setMode(mode);
            },
            [] { return Settings::mode(); });
    }
    void TearDown() override { panel.reset(); }

    void show() {
        panel->show();
        ASSERT_TRUE(drawn(panel->capsuleWindow()));
        // Until the window manager has placed the mapped window, Qt reports it
        // at the origin, and the pill's place on the screen would be wrong.
        ASSERT_TRUE(test::waitUntil([&] { return panel->capsuleWindow()->geometry() == panel->frame(); }, 5000))
            << "at " << panel->capsuleWindow()->geometry().x() << "," << panel->capsuleWindow()->geometry().y();
    }
    QQuickItem* pill() { return item(panel->capsuleWindow(), "pill"); }
    // The pill's centre on the screen.
    QPoint pillCentre() {
        auto* p = pill();
        return panel->capsuleWindow()->mapToGlobal(p->mapToScene(QPointF(p->width() / 2, p->height() / 2)).toPoint());
    }
    bool pointerTo(QPoint at) { return test::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}); }

    test::TestHome home;
    AppState state;
    X11OverlayWindows overlays;
    std::unique_ptr<CapsulePanel> panel;
    std::vector<PolishMode> selected;
};

TEST_F(Capsule, ShowingCaptionsHoverAndAPetalClickNeverTakeTheFocusFromMousepad) {
    ZELK_SKIP_WITHOUT_DESKTOP(true);
    RealClock clock;
    LinuxDesktop desktop;
    auto mousepad = test::launchMousepad();
    ASSERT_TRUE(mousepad->waitUntilActive());
    const auto field = test::waitForFocusedElement(desktop.accessibility);
    ASSERT_TRUE(field);
    // A mousepad that has just come up can drop the first keys: typed again until they arrive,
    // so that what follows measures the capsule only.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        ASSERT_TRUE(test::xdotool({"key", "ctrl+a", "BackSpace", "type", "one "}));
        typed = test::waitUntil([&] { return desktop.accessibility.value(*field) == "one "; }, 3000);
    }
    ASSERT_TRUE(typed) << "mousepad holds: " << desktop.accessibility.value(*field).value_or("<none>").toStdString();
    pointerTo({5, 5});

    state.setSession(SessionState::recording(clock.wallNow()));
    show();
    ASSERT_TRUE(test::xdotool({"type", "two "}));
    state.setCaption({QStringLiteral("今天下午三点"), QStringLiteral("跟设计")});
    ASSERT_TRUE(drawn(panel->capsuleWindow()));

    ASSERT_TRUE(pointerTo(pillCentre()));
    ASSERT_TRUE(test::waitUntil([&] { return panel->hub().fanRevealed(); }, 5000)) << "the fan did not come out";
    ASSERT_TRUE(drawn(panel->hubWindow()));
    ASSERT_TRUE(test::xdotool({"type", "three "}));

    // The second petal of the default slots selects "clean".
    const QRect hub = panel->hubWindow()->geometry();
    const QPoint petal(hub.x() + 8 + 56 + 21 + 28, hub.y() + hub.height() / 2);
    ASSERT_TRUE(pointerTo(petal));
    ASSERT_TRUE(test::xdotool({"click", "1"}));
    ASSERT_TRUE(test::waitUntil([&] { return !selected.empty(); }, 5000)) << "the petal click did not arrive";
    EXPECT_EQ(selected, std::vector<PolishMode>{PolishMode::clean});
    ASSERT_TRUE(test::xdotool({"type", "four"}));

    EXPECT_TRUE(test::waitUntil([&] { return desktop.accessibility.value(*field) == "one two three four"; }, 5000))
        << "mousepad holds: " << desktop.accessibility.value(*field).value_or("<none>").toStdString();
    const auto active = x11::activeWindow(x11::display());
    ASSERT_TRUE(active);
    EXPECT_EQ(x11::windowPid(x11::display(), *active), mousepad->pid());
}

TEST_F(Capsule, SitsCentred24AboveTheBottomOfA1280x800ScreenOrWhereItWasDragged) {
    const QRect screen = QGuiApplication::screens().first()->geometry();
    if (screen.size() != QSize(1280, 800))
        GTEST_SKIP() << "the harness screen is 1280×800";
    const QRect avail = QGuiApplication::screens().first()->availableGeometry();
    show();
    const QRect expected(avail.center().x() + 1 - 264, avail.bottom() + 1 - 24 - 80, 528, 80);
    EXPECT_TRUE(test::waitUntil([&] { return panel->capsuleWindow()->geometry() == expected; }, 5000))
        << "at " << panel->capsuleWindow()->geometry().x() << "," << panel->capsuleWindow()->geometry().y();

    // Drag the pill by its background: 100 left, 200 up.
    const QPoint from = pillCentre();
    pointerTo(from);
    ASSERT_TRUE(test::waitUntil([&] { return panel->hub().fanRevealed(); }, 5000)); // hovering has settled
    ASSERT_TRUE(test::xdotool({"mousedown", "1"}));
    auto* dragArea = item(panel->capsuleWindow(), "dragArea");
    ASSERT_TRUE(dragArea);
    ASSERT_TRUE(test::waitUntil([&] { return dragArea->property("pressed").toBool(); }, 5000)) << "the press was not seen";
    pointerTo(from + QPoint(-50, -100));
    ASSERT_TRUE(test::waitUntil([&] { return home.preferences().contains(Settings::Key::capsuleOrigin); }, 5000))
        << "the first drag step was not seen";
    pointerTo(from + QPoint(-100, -200));
    ASSERT_TRUE(test::xdotool({"mouseup", "1"}));
    const QJsonArray saved{expected.x() - 100, screen.height() - (expected.bottom() + 1 - 200)};
    EXPECT_TRUE(test::waitUntil([&] { return home.preferences().array(Settings::Key::capsuleOrigin) == saved; }, 5000))
        << "saved: "
        << QJsonDocument(home.preferences().array(Settings::Key::capsuleOrigin).value_or(QJsonArray{})).toJson().toStdString()
        << " expected: " << QJsonDocument(saved).toJson().toStdString();
    pointerTo({5, 5});

    panel->hide();
    panel->show(); // a later session opens where it was dragged
    EXPECT_TRUE(test::waitUntil(
        [&] { return panel->capsuleWindow()->geometry().topLeft() == expected.topLeft() + QPoint(-100, -200); }, 5000));
}

TEST_F(Capsule, HideWhileTheFanIsOutWaitsUntilTheFanFolds) {
    pointerTo({5, 5});
    show();
    ASSERT_TRUE(pointerTo(pillCentre()));
    ASSERT_TRUE(test::waitUntil([&] { return panel->hub().fanRevealed(); }, 5000));
    panel->hide();
    EXPECT_TRUE(panel->isVisible());
    pointerTo({5, 5});
    EXPECT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }, 5000));
    EXPECT_FALSE(panel->hubWindow()->isVisible());
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The window manager forgets a hidden window's hints: they are given again at every show.
TEST_F(Capsule, OverlayWindowsCarryTheirHintsAtEveryShowAndFollowEveryWorkspace) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round == 0 ? std::string("first show") : "shown again at once after hide " + std::to_string(round));
        show();
        // openbox keeps "every workspace" as desktop 0xFFFFFFFF, not as the sticky state.
        const char* const hints[] = {"_NET_WM_STATE_SKIP_TASKBAR",
                                     "_NET_WM_STATE_SKIP_PAGER",
                                     "_NET_WM_STATE_ABOVE",
                                     "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                                     "4294967295",
                                     "False"};
        QString out;
        const auto allThere = [&] {
            out = run("xprop", {"-id", QString::number(panel->capsuleWindow()->winId()), "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE",
                                "_NET_WM_DESKTOP", "WM_HINTS"});
            return std::all_of(std::begin(hints), std::end(hints), [&](const char* h) { return out.contains(QLatin1String(h)); });
        };
        EXPECT_TRUE(test::waitUntil(allThere, 5000)) << out.toStdString();
        panel->hide();
        ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
    }
    if (run("xdotool", {"get_num_desktops"}).trimmed().toInt() < 2)
        GTEST_SKIP() << "the window manager has one workspace";
    show();
    ASSERT_TRUE(test::xdotool({"set_desktop", "1"}));
    const auto viewable = [&] {
        return run("xwininfo", {"-id", QString::number(panel->capsuleWindow()->winId())}).contains("IsViewable");
    };
    EXPECT_TRUE(test::waitUntil([&] { return run("xdotool", {"get_desktop"}).trimmed() == "1"; }));
    EXPECT_TRUE(viewable()) << "the capsule stayed behind on the first workspace";
    test::xdotool({"set_desktop", "0"});
}

// ---- Screenshots of every state, saved under build/<preset>/artefacts/capsule/ ----

struct ShotRow {
    const char* name;
    bool compositor;
};
void PrintTo(const ShotRow& row, std::ostream* os) { *os << row.name; }

class CapsuleScreenshots : public Capsule, public testing::WithParamInterface<ShotRow> {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        // The text keeps below the capsule, so its outline shows against the gradient alone.
        stage.set(GetParam().compositor, false, 520, [this] { return overlays.compositing(); });
        if (IsSkipped() || HasFatalFailure())
            return;
        Capsule::SetUp();
        folder = test::ScreenshotStage::artefactFolder(QStringLiteral("capsule/") + GetParam().name);
        pointerTo({5, 5});
    }
    void TearDown() override {
        Capsule::TearDown();
        stage.clear();
    }

    // Waits until the pill has its final size and the window its final frame.
    void settle() {
        auto* p = pill();
        ASSERT_TRUE(p);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return p->width() == panel->geometry().width() && p->height() == panel->geometry().height() &&
                       panel->capsuleWindow()->height() == CapsulePlacement::windowHeightFor(p->height());
            },
            5000));
        // The caption line has scrolled to its end.
        auto* line = item(panel->capsuleWindow(), "tickerLine");
        auto* ticker = item(panel->capsuleWindow(), "ticker");
        if (line && ticker && ticker->isVisible()) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return line->property("scroll").toDouble() == ticker->property("overflow").toDouble(); }, 5000));
        }
    }
    // Every text the capsule shows is read whole: none is elided or cut short.
    void nothingClipped(const QString& name) {
        const auto texts = panel->capsuleWindow()->rootObject()->findChildren<QQuickItem*>();
        for (QQuickItem* text : texts) {
            if (!text->isVisible() || !text->property("truncated").isValid())
                continue;
            EXPECT_FALSE(text->property("truncated").toBool())
                << name.toStdString() << ": \"" << text->property("text").toString().toStdString() << "\" is clipped";
        }
    }
    // Waits for the pill and the hub to finish animating, then grabs the screen
    // around them. `longText`: a result over three lines, elided by design.
    void shoot(const QString& name, bool longText = false) {
        settle();
        if (!longText)
            nothingClipped(name);
        if (panel->hubWindow() && panel->hubWindow()->isVisible()) {
            if (auto* fan = item(panel->hubWindow(), "fanBackground")) {
                ASSERT_TRUE(test::waitUntil([&] { return fan->opacity() == 1.0; }, 5000));
            }
            ASSERT_TRUE(drawn(panel->hubWindow()));
        }
        // A frame lays the row out again (e.g. the stage text replaces the time): settle once more.
        ASSERT_TRUE(drawn(panel->capsuleWindow()));
        settle();
        ASSERT_TRUE(drawn(panel->capsuleWindow()));
        QRect area = panel->capsuleWindow()->geometry().adjusted(-20, -20, 20, 20);
        if (panel->hubWindow() && panel->hubWindow()->isVisible())
            area = area.united(panel->hubWindow()->geometry().adjusted(-20, -20, 20, 20));
        // The screen (and a compositor) may show the new state only a little
        // later: wait until it differs from the last picture, then until two
        // grabs agree (the waveform never rests, so that wait is bounded).
        QScreen* screen = QGuiApplication::screens().first();
        auto grab = [&] { return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(); };
        QImage now;
        test::waitUntil(
            [&] {
                now = grab();
                return now != previousShot;
            },
            3000);
        QImage last = now;
        test::waitUntil(
            [&] {
                now = grab();
                const bool same = now == last;
                last = now;
                return same;
            },
            800);
        previousShot = now;
        ASSERT_TRUE(now.save(folder + "/" + name + ".png"));
    }

    test::ScreenshotStage stage;
    QImage previousShot;
    QString folder;
};

TEST_P(CapsuleScreenshots, EveryStateInBothLanguages) {
    RealClock clock;
    for (const QString lang : {"zh", "en"}) {
        home.preferences().setValue(Settings::Key::appLanguage, lang);
        state.reset();
        show();
        shoot(lang + "-ready");

        state.setSession(SessionState::recording(clock.wallNow()));
        state.setMicReady(true);
        state.setMicWarning(true);
        shoot(lang + "-no-sound");
        state.setMicWarning(false);
        state.setAudioLevel(0.7f);
        state.setCaption({lang == "zh" ? QStringLiteral("今天下午三点跟设计师") : QStringLiteral("Meet the designer at three"),
                          lang == "zh" ? QStringLiteral("过一遍") : QStringLiteral(" to review")});
        shoot(lang + "-live-caption");
        state.setCaption(
            {lang == "zh"
                 ? QStringLiteral("今天下午三点跟设计师过一遍新版胶囊的交互稿，重点是实时字幕的排版，呃，还有滚动的节奏，")
                 : QStringLiteral("This afternoon at three we walk through the new capsule with the designer, "
                                  "mostly the caption layout and the scrolling rhythm,"),
             lang == "zh" ? QStringLiteral("完了把结论发到群里") : QStringLiteral(" then post the notes")});
        shoot(lang + "-long-ticker");
        state.setMicNotice(lang == "zh" ? QStringLiteral("麦克风已断开，正在重新连接…")
                                        : QStringLiteral("Microphone lost, reconnecting…"));
        shoot(lang + "-mic-notice");
        state.setMicNotice(std::nullopt);
        state.setSession(SessionState::refining(RefineStage::polishing));
        shoot(lang + "-refining");

        state.setSession(
            SessionState::error(lang == "zh" ? QStringLiteral("没有听到内容") : QStringLiteral("Nothing was heard")));
        shoot(lang + "-error");
        state.setUndoAction([] {});
        state.setSession(SessionState::done(
            lang == "zh"
                ? QStringLiteral(
                      "已写入 · 今天 15:00 与设计师评审新版胶囊交互稿：重点确认实时字幕排版与滚动节奏，会后将结论同步到群。"
                      "另外记得预约下周二的会议室，并把上次的录音整理成文字稿发给大家。")
                : QStringLiteral("Pasted · Today 15:00 review the new capsule with the designer: confirm the live "
                                 "caption layout and scrolling rhythm, then share the conclusions with the group. "
                                 "Also book the meeting room for next Tuesday.")));
        shoot(lang + "-receipt-three-lines", true);

        // Messages that open the capsule: set before it shows (a start error, a
        // re-paste) or after; a learned word's notice gets its undo afterwards.
        const bool zh = lang == "zh";
        const SessionState messages[] = {
            SessionState::error(zh ? QStringLiteral("首次使用需下载识别模型——已为你打开设置页")
                                   : QStringLiteral("First run needs the speech models — opened Settings for you")),
            SessionState::error(zh ? QStringLiteral("请先选中要改写的文字，再按 F3 说出改写指令")
                                   : QStringLiteral("Select some text first, then press F3 and say how to rewrite it")),
            SessionState::done(zh ? QStringLiteral("已改写 · Ctrl+Z 可撤销") : QStringLiteral("Rewritten · Ctrl+Z to undo")),
            SessionState::done(zh ? QStringLiteral("已写入 Mousepad · 112 字")
                                  : QStringLiteral("Pasted into Mousepad · 112 characters")),
        };
        for (std::size_t i = 0; i < std::size(messages); ++i) {
            for (const bool setFirst : {true, false}) {
                state.reset();
                panel->hide();
                if (setFirst)
                    state.setSession(messages[i]);
                show();
                if (!setFirst)
                    state.setSession(messages[i]);
                shoot(
                    QStringLiteral("%1-message%2-%3").arg(lang).arg(i + 1).arg(setFirst ? "set-before-show" : "set-after-show"));
            }
        }
        state.reset();
        state.setSession(
            SessionState::done(zh ? QStringLiteral("已进入记忆：「Kubernetes」") : QStringLiteral("Remembered “Kubernetes”")));
        state.setUndoAction([] {});
        shoot(lang + "-learned-word-with-undo");

        state.reset();
        state.setSession(SessionState::recording(clock.wallNow()));
        state.setCaption({lang == "zh" ? QStringLiteral("今天下午") : QStringLiteral("This afternoon"), {}});
        settle();
        ASSERT_TRUE(pointerTo(pillCentre()));
        ASSERT_TRUE(test::waitUntil([&] { return panel->hub().fanRevealed(); }, 5000));
        shoot(lang + "-fan");
        for (auto kind : {CapsuleHub::Panel::modes, CapsuleHub::Panel::tones, CapsuleHub::Panel::settings}) {
            panel->hub().openPanel(kind);
            shoot(lang + "-panel-" + rawValue(kind));
        }
        panel->hub().chooseMode(PolishMode::custom);
        panel->hub().openPanel(CapsuleHub::Panel::modes);
        shoot(lang + "-panel-modes-custom");
        pointerTo({5, 5});
        panel->hub().collapse();
        panel->hide();
        ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }, 5000));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, CapsuleScreenshots, testing::Values(ShotRow{"opaque", false}, ShotRow{"composited", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
