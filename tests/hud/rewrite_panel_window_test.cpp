#include "hud/rewrite_panel_window.h"

#include "core/settings.h"
#include "fakes/fake_overlay_windows.h"
#include "hud/icons.h"
#include "support/test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace zelk;
using Kind = RewritePhase::Kind;

namespace {

QStringList g_qmlWarnings;

// The window rules on the offscreen platform, with the reveal on a virtual clock.
class PanelWindow : public testing::Test {
protected:
    void SetUp() override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            GTEST_SKIP() << "needs a GUI application";
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("zh-Hans")}; });
        g_qmlWarnings.clear();
        previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (message.contains(QLatin1String("qrc:/zelk/qml")))
                g_qmlWarnings << message;
        });
        panel = std::make_unique<RewritePanelWindow>(overlays, clock);
        panel->onReplace = [this] { calls << QStringLiteral("replace"); };
        panel->onCopy = [this] { calls << QStringLiteral("copy"); };
        panel->onDiscard = [this] { calls << QStringLiteral("discard"); };
        panel->onRetarget = [this](const QString& l) { calls << QStringLiteral("retarget ") + l; };
    }
    void TearDown() override {
        panel.reset();
        QCoreApplication::processEvents(); // cancelled virtual-clock waits end through the event loop
        if (previousHandler)
            qInstallMessageHandler(previousHandler);
    }
    void revealAll() {
        for (int i = 0; i < 100 && panel->phase().kind == Kind::streaming; ++i)
            clock.advance(RewritePanelModel::revealTick);
    }
    QPoint home(int width) const {
        return RewritePanelWindow::homePosition(QGuiApplication::screens().first()->availableGeometry(), width);
    }
    QPoint home() const { return home(panel->window()->width()); }
    QQuickItem* item(const char* name) const {
        return panel->window()->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(panel->window(), &press);
    }

    QtMessageHandler previousHandler = nullptr;
    test::TestHome home_;
    VirtualClock clock;
    test::FakeOverlayWindows overlays;
    std::unique_ptr<RewritePanelWindow> panel;
    QStringList calls;
};

TEST_F(PanelWindow, OpensAsAFocusablePanelCentredAtTheBottomOfTheFirstScreen) {
    panel->open(QStringLiteral("原文"), QStringLiteral("改正式一点"), std::nullopt);
    ASSERT_TRUE(panel->window());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(overlays.preparedPanels, QList<QWindow*>{panel->window()});
    EXPECT_TRUE(overlays.prepared.isEmpty());
    EXPECT_FALSE(panel->window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->window()->flags().testFlag(Qt::WindowStaysOnTopHint));
    const int width = panel->window()->width();
    EXPECT_GE(width, 508);
    EXPECT_EQ(panel->window()->height(), 468);
    EXPECT_EQ(panel->window()->position(), home(width));
    const QRect free = QGuiApplication::screens().first()->availableGeometry();
    EXPECT_EQ(free.y() + free.height() - (home(width).y() + 468), 84);
    EXPECT_LE(std::abs(home(width).x() + width / 2 - (free.x() + free.width() / 2)), 1);
}

TEST_F(PanelWindow, HomePositionRoundsToTheMiddleOfTheFreeArea) {
    EXPECT_EQ(RewritePanelWindow::homePosition(QRect(0, 0, 1280, 776)), QPoint(386, 776 - 84 - 468));
    EXPECT_EQ(RewritePanelWindow::homePosition(QRect(1280, 30, 1441, 870)), QPoint(1280 + 467, 30 + 870 - 84 - 468));
}

TEST_F(PanelWindow, TheCardHoldsAllItsButtonsInBothLanguages) {
    for (const char* lang : {"zh-Hans", "en-US"}) {
        Settings::setPreferredLanguagesProvider([lang] { return QStringList{QString::fromLatin1(lang)}; });
        panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
        panel->deliver(QStringLiteral("结果"));
        revealAll();
        panel->setListening(true); // the microphone's other label
        auto* card = item("card");
        ASSERT_TRUE(card);
        // Lay the view out as its next frame would; longer labels widen the
        // window, and the view follows once the window system has resized it.
        QQuickItem* root = panel->window()->rootObject();
        ASSERT_TRUE(test::waitUntil([&] {
            for (int pass = 0; pass < 2; ++pass)
                for (auto* child : root->findChildren<QQuickItem*>())
                    child->ensurePolished();
            return root->width() == panel->window()->width() && panel->window()->width() >= std::ceil(root->implicitWidth());
        })) << lang
            << ": window " << panel->window()->width() << ", view " << root->width() << ", content " << root->implicitWidth();
        EXPECT_EQ(card->width(), panel->window()->width() - 48);
        EXPECT_EQ(card->height(), 420);
        for (const char* name :
             {"replaceButton", "copyButton", "appendButton", "discardButton", "micButton", "translateButton"}) {
            auto* button = item(name);
            const QRectF inCard = button->mapRectToItem(card, QRectF(0, 0, button->width(), button->height()));
            EXPECT_GE(inCard.left(), 16) << lang << " " << name;
            EXPECT_LE(inCard.right(), card->width() - 16) << lang << " " << name;
        }
        panel->close();
    }
}

TEST_F(PanelWindow, AResultDoesNotShowAHiddenPanelButAFailureDoes) {
    panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    panel->close();
    panel->deliver(QStringLiteral("结果"));
    EXPECT_FALSE(panel->isVisible());
    revealAll();
    EXPECT_EQ(panel->phase().kind, Kind::done) << "a hidden panel still reveals its result";
    panel->fail(QStringLiteral("Zelk 云服务暂不可用，已保留原文"));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(PanelWindow, ADraggedPanelKeepsItsPlaceForANewRoundAndGoesHomeAfterClose) {
    panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    const QPoint moved = home() - QPoint(100, 200);
    panel->window()->setPosition(moved);
    panel->beginRound(QStringLiteral("再改"), std::nullopt);
    EXPECT_EQ(panel->window()->position(), moved);
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    panel->beginRound(QStringLiteral("再改一次"), std::nullopt);
    EXPECT_EQ(panel->window()->position(), home());
}

TEST_F(PanelWindow, KeysReachTheHandlersOnlyWhileThePanelIsOpen) {
    panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    panel->deliver(QStringLiteral("结果"));
    key(Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty()) << "Return while streaming";
    revealAll();
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    EXPECT_EQ(calls, (QStringList{"copy", "replace", "discard"}));
    panel->close();
    calls.clear();
    key(Qt::Key_Return);
    EXPECT_TRUE(calls.isEmpty()) << "the key monitor ends with close";
}

TEST_F(PanelWindow, TheViewLoadsWithoutQmlErrorsInEveryPhaseAndBothLanguages) {
    for (const char* lang : {"zh-Hans", "en-US"}) {
        Settings::setPreferredLanguagesProvider([lang] { return QStringList{QString::fromLatin1(lang)}; });
        panel->open(QStringLiteral("原文 <b>不是</b> HTML"), QStringLiteral("改正式一点"), std::nullopt);
        ASSERT_EQ(panel->window()->status(), QQuickView::Ready);
        for (const auto& error : panel->window()->errors())
            ADD_FAILURE() << error.toString().toStdString();
        panel->deliver(QStringLiteral("第一行 <i>&amp;</i>\n第二行"));
        revealAll();
        auto* result = item("resultText");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->property("length").toInt(), QStringLiteral("第一行 <i>&amp;</i>\n第二行").size())
            << "the result is shown as text, never as markup";
        panel->setCopied(true);
        panel->setListening(true);
        panel->setListening(false);
        panel->beginRound(QStringLiteral("→ English"), QStringLiteral("English"));
        panel->fail(QStringLiteral("失败"));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(g_qmlWarnings, QStringList());
}

TEST_F(PanelWindow, ButtonsFollowCanActAndTheMenuAndMicrophoneWaitForTheRequest) {
    panel->open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    auto enabled = [this](const char* name) { return item(name)->isEnabled(); };
    EXPECT_FALSE(enabled("replaceButton"));
    EXPECT_FALSE(enabled("copyButton"));
    EXPECT_FALSE(enabled("appendButton"));
    EXPECT_TRUE(enabled("discardButton"));
    EXPECT_FALSE(enabled("micButton"));
    EXPECT_FALSE(enabled("translateButton"));
    panel->deliver(QStringLiteral("结果"));
    revealAll();
    for (const char* name : {"replaceButton", "copyButton", "appendButton", "discardButton", "micButton", "translateButton"})
        EXPECT_TRUE(enabled(name)) << name;
}

TEST_F(PanelWindow, TheCyanHeaderIconsAreShipped) {
    for (const char* symbol : {"globe", "wand.and.stars"}) {
        const QString url = accentIconUrl(QString::fromLatin1(symbol));
        EXPECT_NE(url, iconUrl(QString::fromLatin1(symbol)));
        EXPECT_TRUE(QFile::exists(url.mid(3))) << url.toStdString();
    }
}

} // namespace
