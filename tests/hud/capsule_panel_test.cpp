#include "hud/capsule_panel.h"
#include "hud/icons.h"

#include "core/settings.h"
#include "fakes/fake_overlay_windows.h"
#include "session/app_state.h"
#include "support/test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

// The window rules on the offscreen platform, with time on a virtual clock.
class Panel : public testing::Test {
protected:
    void SetUp() override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs a GUI application";
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        panel = std::make_unique<CapsulePanel>(state, overlays, clock);
    }
    void TearDown() override {
        panel.reset();
        QCoreApplication::processEvents(); // cancelled virtual-clock waits end through the event loop
    }
    void fanOut() {
        panel->hub().hoverChanged(true);
        ASSERT_TRUE(panel->hub().fanRevealed());
    }

    test::TestHome home;
    VirtualClock clock;
    AppState state;
    test::FakeOverlayWindows overlays;
    std::unique_ptr<CapsulePanel> panel;
};

TEST_F(Panel, BothWindowsAreOverlaysThatRefuseFocusAndAppearWithoutActivation) {
    panel->show();
    ASSERT_TRUE(panel->capsuleWindow());
    fanOut();
    EXPECT_EQ(overlays.prepared, (QList<QWindow*>{panel->capsuleWindow(), panel->hubWindow()}));
    for (QWindow* w : overlays.prepared) {
        EXPECT_TRUE(w->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
        EXPECT_TRUE(w->flags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(w->property("_q_showWithoutActivating").toBool());
    }
    EXPECT_TRUE(panel->isVisible());
}

QStringList g_qmlWarnings;

TEST_F(Panel, EveryViewLoadsWithoutQmlErrorsInEveryState) {
    // Binding and type errors only reach the log.
    g_qmlWarnings.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QLatin1String("qrc:/zelk/qml")))
            g_qmlWarnings << message;
    });
    auto loaded = [](QQuickView* view) {
        EXPECT_EQ(view->status(), QQuickView::Ready);
        for (const auto& error : view->errors())
            ADD_FAILURE() << error.toString().toStdString();
    };
    panel->show();
    loaded(panel->capsuleWindow());
    for (auto session : {SessionState::recording(clock.wallNow()), SessionState::refining(RefineStage::writing),
                         SessionState::error("x"), SessionState::done("y")})
        state.setSession(session);
    fanOut();
    loaded(panel->hubWindow());
    for (auto kind : {CapsuleHub::Panel::modes, CapsuleHub::Panel::tones, CapsuleHub::Panel::settings}) {
        panel->hub().openPanel(kind);
        loaded(panel->hubWindow());
    }
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_qmlWarnings, QStringList());
}

TEST_F(Panel, EveryIconInTheTableIsShipped) {
    for (const auto& symbol : iconSymbolNames()) {
        const QString url = iconUrl(symbol);
        EXPECT_TRUE(QFile::exists(url.mid(3))) << symbol.toStdString() << " → " << url.toStdString(); // "qrc:/…" → ":/…"
    }
}

// The window manager forgets a hidden window's hints (workspace, sticky, above).
TEST_F(Panel, EveryMappingOfAWindowIsPreparedAgainButARepeatedShowIsNot) {
    panel->show();
    panel->show(); // a new session while the capsule is up: still mapped
    fanOut();
    panel->hub().collapse();
    clock.advance(CapsulePanel::hubHideDelay);
    panel->hide();
    panel->show();
    fanOut();
    QWindow* capsule = panel->capsuleWindow();
    QWindow* hub = panel->hubWindow();
    EXPECT_EQ(overlays.prepared, (QList<QWindow*>{capsule, hub, capsule, hub}));
}

TEST_F(Panel, EscapeClosesAnOpenDropDownFirstAndHidingTheHubNeverLeavesOneOpen) {
    panel->show();
    panel->hub().openPanel(CapsuleHub::Panel::settings);
    auto* picker = panel->hubWindow()->rootObject()->findChild<QQuickItem*>(QStringLiteral("defaultOutputPicker"));
    ASSERT_TRUE(picker);
    auto* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    auto open = [&] {
        QMetaObject::invokeMethod(popup, "open");
        ASSERT_TRUE(popup->property("visible").toBool());
    };
    open();
    EXPECT_TRUE(panel->closePopup());
    EXPECT_FALSE(popup->property("visible").toBool());
    EXPECT_FALSE(panel->closePopup()) << "nothing left to close: Escape cancels";

    open();
    panel->hub().collapse(); // the panel closes with its drop-down open
    EXPECT_FALSE(popup->property("visible").toBool());
    EXPECT_FALSE(panel->closePopup());
}

TEST_F(Panel, HideWhileTheFanIsOutWaitsForTheFanToFold) {
    panel->show();
    fanOut();
    panel->hide();
    EXPECT_TRUE(panel->isVisible());
    panel->hub().hoverChanged(false);
    clock.advance(CapsuleHub::collapseDelay);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->hubWindow()->isVisible());
}

TEST_F(Panel, AFoldingFanLeavesTheHubWindowUpForItsAnimationThenHidesIt) {
    panel->show();
    fanOut();
    panel->hub().collapse();
    EXPECT_TRUE(panel->hubWindow()->isVisible());
    clock.advance(CapsulePanel::hubHideDelay);
    EXPECT_FALSE(panel->hubWindow()->isVisible());
}

TEST_F(Panel, OnlyAPanelWithAnEditorMayTakeTheKeyboard) {
    panel->show();
    panel->hub().openPanel(CapsuleHub::Panel::settings);
    EXPECT_TRUE(panel->hubWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    panel->connect([](PolishMode mode) { Settings::setMode(mode); }, [] { return Settings::mode(); });
    panel->hub().tapPetal(PetalAction::custom); // custom mode: the prompt editor shows
    EXPECT_FALSE(panel->hubWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    panel->hub().closePanel(false);
    EXPECT_TRUE(panel->hubWindow()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

// Messages that open the capsule are set before it shows (an error at start, a
// receipt after a re-paste) or after (a session's result): both end the same.
TEST_F(Panel, AMessageSetBeforeOrAfterShowingSizesThePillAndTheWindowAlike) {
    const SessionState messages[] = {
        SessionState::error(QStringLiteral("First run needs the speech models — open Settings to download them")),
        SessionState::done(QStringLiteral("Rewritten · Ctrl+Z to undo")),
        SessionState::done(QStringLiteral("已写入 Mousepad · 112 字")),
        SessionState::error(QString(QStringLiteral("麦克风打不开，请检查系统声音设置中的输入设备。")).repeated(3)),
    };
    for (const auto& message : messages) {
        for (const bool setFirst : {true, false}) {
            SCOPED_TRACE(state.sessionText().toStdString() + (setFirst ? " set before show" : " set after show"));
            state.reset();
            panel->hide();
            if (setFirst)
                state.setSession(message);
            panel->show();
            if (!setFirst)
                state.setSession(message);
            const QSizeF expected =
                CapsuleMetrics::receiptSize(state.sessionText(), panel->viewModel().receiptChrome(message.isDone()),
                                            CapsulePlacement::pillCap(panel->viewModel().screenWidth()));
            EXPECT_EQ(QSizeF(panel->geometry().width(), panel->geometry().height()), expected);
            EXPECT_GT(expected.width(), CapsuleGeometry::initialWidth);
            EXPECT_EQ(panel->capsuleWindow()->geometry().height(), int(CapsulePlacement::windowHeightFor(expected.height())));
        }
    }
}

TEST_F(Panel, ShowingMovesTheWindowInCodeWithoutSavingAPositionAndResetsThePill) {
    panel->geometry().setWidth(480);
    panel->show();
    EXPECT_EQ(panel->geometry().width(), 230);
    state.setSession(SessionState::error(QString(QStringLiteral("麦克风打不开，请检查输入设备。")).repeated(6)));
    // The window grows upwards by the pill's growth, its bottom edge staying put.
    const QRect frame = panel->capsuleWindow()->geometry();
    EXPECT_EQ(frame.height(), int(CapsulePlacement::windowHeightFor(panel->geometry().height())));
    EXPECT_FALSE(home.preferences().contains(Settings::Key::capsuleOrigin));
    EXPECT_EQ(home.preferences().boolean(Settings::Key::capsuleOriginMigrated1028), true);
}

} // namespace
