#include "hud/capsule_panel.h"
#include "hud/icons.h"

#include "core/settings.h"
#include "fakes/fake_overlay_windows.h"
#include "session/app_state.h"
#include "support/test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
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
