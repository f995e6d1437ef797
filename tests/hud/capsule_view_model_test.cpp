#include "hud/capsule_view_model.h"

#include "core/settings.h"
#include "hud/capsule_geometry.h"
#include "hud/capsule_hub.h"
#include "session/app_state.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

class CapsuleView : public testing::Test {
protected:
    CapsuleView() {
        Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("zh-Hans")}; });
        view.setScreenWidth(1440);
    }
    void TearDown() override {
        hub.collapse();
        QCoreApplication::processEvents(); // cancelled virtual-clock waits end through the event loop
    }
    // A caption text at least `w` wide in the caption font.
    static QString textOfWidth(double w) {
        QString text;
        while (CapsuleMetrics::textWidth(text) < w)
            text += QStringLiteral("字");
        return text;
    }
    void caption(const QString& text) { state.setCaption({text, {}}); }

    test::TestHome home;
    VirtualClock clock;
    AppState state;
    CapsuleGeometry geometry;
    CapsuleHub hub{clock};
    CapsuleViewModel view{state, geometry, hub, clock};
};

TEST_F(CapsuleView, CaptionWidensThePillOnlyBySteps24OrMoreAndNeverShrinks) {
    state.setSession(SessionState::recording(clock.wallNow()));
    caption(textOfWidth(230 - view.captionChrome() - 20)); // fits the initial pill
    EXPECT_EQ(geometry.width(), 230);
    const QString grown = textOfWidth(150);
    caption(grown);
    const double target = CapsuleMetrics::textWidth(grown) + view.captionChrome();
    EXPECT_EQ(geometry.width(), target);
    caption(grown + QStringLiteral("字")); // one more character: under 24 wider
    EXPECT_EQ(geometry.width(), target);
    caption(QStringLiteral("短"));
    EXPECT_EQ(geometry.width(), target);
}

TEST_F(CapsuleView, TheEmptyCaptionGetsReadyThenListensThenWarnsAndTheWarningWidensThePill) {
    EXPECT_EQ(view.placeholder(), "聆听中…"); // not recording: nothing to get ready
    state.setSession(SessionState::recording(clock.wallNow()));
    EXPECT_EQ(view.placeholder(), "准备中…");
    state.setMicReady(true);
    EXPECT_EQ(view.placeholder(), "聆听中…");
    hub.currentMode = [] { return PolishMode::ask; };
    view.refresh();
    EXPECT_EQ(view.placeholder(), "说出改写指令，如「改正式一点」「翻译成英文」");
    EXPECT_EQ(geometry.width(), CapsuleMetrics::textWidth(view.placeholder()) + view.captionChrome());
    hub.currentMode = [] { return PolishMode::clean; };
    geometry.reset();
    state.setMicWarning(true);
    EXPECT_EQ(view.placeholder(), "没有听到声音——检查麦克风或音量");
    EXPECT_EQ(geometry.width(), CapsuleMetrics::textWidth(view.placeholder()) + view.captionChrome());
    Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    view.refresh();
    EXPECT_EQ(view.placeholder(), "No sound — check mic or volume");
}

// The room beside the caption follows what the row draws: an English badge is
// wider than a Chinese one, and a placeholder (which does not scroll) gets its
// whole width even below the jitter step.
TEST_F(CapsuleView, TheEnglishPillMakesRoomForItsWiderBadgeAndAPlaceholderFitsWhole) {
    state.setSession(SessionState::recording(clock.wallNow()));
    const double zh = view.captionChrome();
    Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    view.refresh();
    const double en = view.captionChrome();
    EXPECT_GT(en, zh); // "Clean speech" is wider than "清理口语"
    const double warning = CapsuleMetrics::textWidth(QStringLiteral("No sound — check mic or volume")) + en;
    geometry.setWidth(warning - 10);
    state.setMicWarning(true);
    EXPECT_EQ(geometry.width(), warning);
}

// A learned word's notice gets its undo button after the result is shown.
TEST_F(CapsuleView, AnUndoSetAfterTheReceiptWidensIt) {
    state.setSession(SessionState::done(QStringLiteral("Remembered “Kubernetes” as a term of yours")));
    const double before = geometry.width();
    state.setUndoAction([] {});
    EXPECT_EQ(geometry.width(), CapsuleMetrics::receiptSize(state.sessionText(), view.receiptChrome(true), 480).width());
    EXPECT_GT(geometry.width(), before);
}

// Set before the pill was reset for a new show: sized again from the state.
TEST_F(CapsuleView, AStateSizeAppliesTheResultOrTheCaptionToAResetPill) {
    state.setSession(SessionState::error(QStringLiteral("Select some text first, then press F3 and say how to rewrite it")));
    const double width = geometry.width();
    geometry.reset();
    view.applyStateSize();
    EXPECT_EQ(geometry.width(), width);
    state.setSession(SessionState::recording(clock.wallNow()));
    caption(textOfWidth(200));
    geometry.reset();
    view.applyStateSize();
    EXPECT_EQ(geometry.width(), CapsuleMetrics::textWidth(textOfWidth(200)) + view.captionChrome());
}

TEST_F(CapsuleView, ThePillStopsAtTheCapOf480Or44PercentOfANarrowScreen) {
    caption(textOfWidth(1000));
    EXPECT_EQ(geometry.width(), 480);
    geometry.reset();
    view.setScreenWidth(800);
    caption(textOfWidth(1200));
    EXPECT_DOUBLE_EQ(geometry.width(), 800 * 0.44);
}

TEST_F(CapsuleView, ReachingTheCapGrowsEvenBelow24) {
    view.setScreenWidth(800); // cap 352
    geometry.setWidth(340);
    caption(textOfWidth(400));
    EXPECT_DOUBLE_EQ(geometry.width(), 352);
}

TEST_F(CapsuleView, AThreeLineErrorMakesThePillTallerAndTheNextSessionReturnsToTheDefault) {
    state.setSession(SessionState::error(QString(QStringLiteral("麦克风打不开，请检查系统声音设置中的输入设备。")).repeated(4)));
    EXPECT_EQ(geometry.width(), 480);
    EXPECT_EQ(geometry.height(), CapsuleMetrics::receiptHeight(3, CapsuleMetrics::lineHeight(CapsuleMetrics::receiptFont())));
    EXPECT_GT(geometry.height(), 44);
    geometry.reset();
    state.setSession(SessionState::recording(clock.wallNow()));
    EXPECT_EQ(geometry.width(), 230);
    EXPECT_EQ(geometry.height(), 44);
}

TEST_F(CapsuleView, AReceiptWithUndoIsWiderByTheUndoLabelPlus6) {
    const double without = view.receiptChrome(true);
    state.setUndoAction([] {});
    const double with = view.receiptChrome(true);
    EXPECT_EQ(with - without, CapsuleMetrics::width(QStringLiteral("撤销"), CapsuleMetrics::receiptFont()) + 6);
    EXPECT_EQ(view.receiptChrome(false), without - 22); // no check mark, no undo on errors
}

TEST_F(CapsuleView, ToneIconAndChromeFollowTheStoredTone) {
    const double natural = view.receiptChrome(false);
    EXPECT_EQ(view.toneIcon(), "");
    hub.chooseTone(ToneLevel::formal);
    EXPECT_EQ(view.toneIcon(), "briefcase");
    EXPECT_TRUE(view.toneSelected());
    EXPECT_EQ(view.receiptChrome(false), natural + 28);
    hub.chooseTone(ToneLevel::natural);
    EXPECT_FALSE(view.toneSelected());
    home.preferences().setValue(Settings::Key::toneLevel, 7);
    EXPECT_EQ(view.toneIcon(), "");
}

TEST_F(CapsuleView, TheBadgeReadsRewriteInAskModeElseTheModeLabel) {
    EXPECT_EQ(view.badgeText(), "清理口语");
    hub.currentMode = [] { return PolishMode::ask; };
    EXPECT_EQ(view.badgeText(), "改写");
    EXPECT_TRUE(view.askMode());
    Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    EXPECT_EQ(view.badgeText(), "Rewrite");
}

TEST_F(CapsuleView, ElapsedTimeReadsMinutesAndTwoDigitSeconds) {
    EXPECT_EQ(CapsuleViewModel::formatElapsed(75), "1:15");
    EXPECT_EQ(CapsuleViewModel::formatElapsed(9.99), "0:09");
    EXPECT_EQ(CapsuleViewModel::formatElapsed(-3), "0:00");
    EXPECT_EQ(CapsuleViewModel::formatElapsed(3600), "60:00");
    state.setSession(SessionState::recording(clock.wallNow()));
    EXPECT_EQ(view.elapsedText(), "0:00");
    clock.advance(seconds(75));
    view.refreshElapsed();
    EXPECT_EQ(view.elapsedText(), "1:15");
    state.setSession(SessionState::refining(RefineStage::transcribing));
    EXPECT_EQ(view.elapsedText(), "");
}

TEST_F(CapsuleView, TheDefaultOutputIsStoredWithoutChangingTheRunningSessionsMode) {
    int selected = 0;
    hub.onModeSelect = [&](PolishMode) { ++selected; };
    QSignalSpy stamp(&hub, &CapsuleHub::modeStampChanged);
    view.setDefaultMode("doc");
    EXPECT_EQ(Settings::mode(), PolishMode::doc);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(stamp.count(), 1);
    view.setDefaultMode("nonsense");
    EXPECT_EQ(Settings::mode(), PolishMode::doc);
}

TEST_F(CapsuleView, PromptEditorsStoreEveryEditAndAnEmptyTextRemovesIt) {
    view.setCustomPrompt("写成诗");
    EXPECT_EQ(Settings::customPrompt(), "写成诗");
    view.setCustomPrompt("");
    EXPECT_FALSE(home.preferences().contains(Settings::Key::customPrompt));
    view.setCustomTonePrompt("严厉");
    EXPECT_EQ(Settings::customTonePrompt(), "严厉");
}

TEST_F(CapsuleView, PanelListsHoldTheChoosableModesTonesAndEveryPetalWithAnIcon) {
    EXPECT_EQ(view.modes().size(), 8); // every mode but ask
    EXPECT_EQ(view.tones().size(), 6);
    const auto petals = view.petalActions();
    ASSERT_EQ(petals.size(), 11);
    for (const auto& row : petals)
        EXPECT_TRUE(row.toMap().value("icon").toString().startsWith("qrc:/zelk/icons/"))
            << row.toMap().value("action").toString().toStdString();
}

} // namespace
