#include "app/caption_demo.h"

#include "core/settings.h"
#include "session/app_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

class Demo : public testing::Test {
protected:
    void run() {
        demo.run([this] { ++shown; }, [this] { ++finished; });
    }
    CaptionText caption() const { return state.caption(); }
    void TearDown() override {
        demo.task().cancel();
        QCoreApplication::processEvents(); // cancelled virtual-clock waits end through the event loop
        while (clock.advanceToNextDeadline()) {
        }
    }

    VirtualClock clock;
    AppState state;
    CaptionDemo demo{state, clock};
    int shown = 0;
    int finished = 0;
};

TEST_F(Demo, TheScriptHasFifteenCaptionsEndingInTheDraftAndA49CharacterResult) {
    ASSERT_EQ(CaptionDemo::events().size(), 15u);
    EXPECT_EQ(CaptionDemo::events()[5].first, QStringLiteral("今天下午三点跟设计师过一遍新版胶囊的交互稿"));
    EXPECT_EQ(CaptionDemo::events()[14], std::make_pair(CaptionDemo::draft(), QString()));
    EXPECT_EQ(CaptionDemo::finalText().size(), 49);
}

TEST_F(Demo, PlaysCaptionsStagesAndReceiptOnTheClockThenResets) {
    run();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(state.session().isRecording());
    EXPECT_EQ(caption(), CaptionText{});
    clock.advance(CaptionDemo::captionStep - milliseconds(1));
    EXPECT_EQ(caption(), CaptionText{}); // not at once: one step after showing
    clock.advance(milliseconds(1));
    EXPECT_EQ(caption(), (CaptionText{"", "今天"}));
    EXPECT_GE(state.audioLevel(), 0.3f);
    EXPECT_LE(state.audioLevel(), 1.0f);

    clock.advance(CaptionDemo::captionStep * 14);
    EXPECT_EQ(caption(), (CaptionText{CaptionDemo::draft(), ""}));
    EXPECT_EQ(state.audioLevel(), 0.f);
    EXPECT_EQ(state.session(), SessionState::refining(RefineStage::transcribing));
    clock.advance(CaptionDemo::stageStep);
    EXPECT_EQ(state.session(), SessionState::refining(RefineStage::polishing));
    clock.advance(CaptionDemo::stageStep);
    EXPECT_EQ(state.session(), SessionState::refining(RefineStage::writing));
    clock.advance(CaptionDemo::stageStep);
    EXPECT_EQ(caption(), (CaptionText{CaptionDemo::finalText(), ""}));
    EXPECT_EQ(state.finalText(), CaptionDemo::finalText());
    clock.advance(CaptionDemo::finalShown);
    // The receipt follows the interface language (the demo's own receipt was Chinese in both).
    const QString receipt = Settings::resolvedLanguage() == QLatin1String("zh") ? QStringLiteral("已写入 演示 · 49 字")
                                                                                : QStringLiteral("Inserted into Demo · 49 chars");
    EXPECT_EQ(state.session(), SessionState::done(receipt));
    EXPECT_EQ(finished, 0);
    clock.advance(CaptionDemo::receiptShown);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_EQ(caption(), CaptionText{});
    EXPECT_EQ(state.audioLevel(), 0.f);
    EXPECT_TRUE(state.finalText().isEmpty());
    EXPECT_FALSE(demo.isRunning());
}

TEST_F(Demo, RunningAgainStopsTheFirstAtItsNextCheckAndStartsOver) {
    run();
    clock.advance(CaptionDemo::captionStep * 3);
    QSignalSpy captions(&state, &AppState::captionChanged);
    run();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(caption(), CaptionText{}); // the second demo's reset
    clock.advance(CaptionDemo::captionStep);
    EXPECT_EQ(caption(), (CaptionText{"", "今天"}));
    // Run both to their end: only the second finishes.
    while (clock.advanceToNextDeadline()) {
    }
    EXPECT_EQ(finished, 1);
}

TEST_F(Demo, ACancellationDuringTheResultStillShowsTheReceiptAndResets) {
    run();
    clock.advance(CaptionDemo::captionStep * 15 + CaptionDemo::stageStep * 3); // the final caption is shown
    demo.task().cancel();
    QCoreApplication::processEvents(); // cancelled waits return through the event loop
    clock.advance(milliseconds(0));
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_EQ(finished, 1);
}

TEST_F(Demo, ACancellationWhileCaptioningStopsWithoutFurtherChanges) {
    run();
    clock.advance(CaptionDemo::captionStep * 2);
    demo.task().cancel();
    QCoreApplication::processEvents();
    const auto before = caption();
    while (clock.advanceToNextDeadline()) {
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(caption(), before);
    EXPECT_TRUE(state.session().isRecording());
    EXPECT_EQ(finished, 0);
}

TEST(DemoLifetime, DestroyingTheDemoMidWaitTouchesNothing) {
    VirtualClock clock;
    auto state = std::make_unique<AppState>();
    auto demo = std::make_unique<CaptionDemo>(*state, clock);
    demo->run({}, {});
    clock.advance(CaptionDemo::captionStep * 16);
    demo.reset();
    state.reset();
    QCoreApplication::processEvents();
    while (clock.advanceToNextDeadline()) {
    }
    SUCCEED(); // under the sanitizers, a touch of the freed state fails here
}

} // namespace
