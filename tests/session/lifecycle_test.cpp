// Session lifecycle rules of the dictation controller, on fakes and a virtual clock.

#include "session/controller_fixture.h"

using namespace zelk;
using namespace zelk::test;
namespace K = Settings::Key;
using std::chrono::milliseconds;

namespace {

SherpaStreamingASR::Partial partial(const QString& committed, const QString& pending = {}) {
    return {committed, pending, false, {}};
}

class Lifecycle : public ControllerTest {};

TEST_F(Lifecycle, StartShowsTheCapsuleAndFeedsChunksInArrivalOrder) {
    asr->onFeed = [](const std::vector<float>& s) { return partial(QStringLiteral("你好"), QString::number(s.front())); };
    startRecording();
    EXPECT_EQ(capsule.calls, (QStringList{QStringLiteral("connect"), QStringLiteral("show")}));
    EXPECT_TRUE(c().hotkey().isCapturingEscape());
    EXPECT_EQ(c().session().target->appName, QStringLiteral("Editor"));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(mic->chunk(float(i), 0.01f));
    settle();
    EXPECT_EQ(asr->fedFirstSamples, (QList<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(state.caption(), (CaptionText{QStringLiteral("你好"), QStringLiteral("5")}));
    EXPECT_TRUE(state.micReady());
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Pop")}) << "Pop once, at the first chunk";
}

struct DoubleStartCase {
    const char* name;
    bool secondWhileStarting; // else while recording
};

class DoubleStart : public ControllerTest, public ::testing::WithParamInterface<DoubleStartCase> {};

TEST_P(DoubleStart, SecondPressNeverStartsASecondSession) {
    keySource->refuseInstall = false;
    ASSERT_TRUE(c().startHotkey());
    if (GetParam().secondWhileStarting) {
        permission.hold = true;
        keySource->keyDown(120);
        EXPECT_TRUE(c().isStarting());
        keySource->keyDown(120);
        EXPECT_EQ(permission.requests, 1);
        permission.answer();
        settle();
        EXPECT_TRUE(state.session().isRecording());
        EXPECT_FALSE(c().isStarting());
        EXPECT_EQ(mic->starts, 1);
    } else {
        keySource->keyDown(120);
        settle();
        ASSERT_TRUE(state.session().isRecording());
        keySource->keyDown(120);
        EXPECT_TRUE(state.session().isRefining()) << "the second toggle stops";
        EXPECT_EQ(mic->starts, 1);
        EXPECT_EQ(permission.requests, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Controller, DoubleStart,
                         ::testing::Values(DoubleStartCase{"whileStarting", true}, DoubleStartCase{"whileRecording", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AskPanelCase {
    const char* name;
    RewritePhase::Kind phase;
    bool iterates;
};

class AskKeyWithPanel : public ControllerTest, public ::testing::WithParamInterface<AskPanelCase> {
protected:
    void SetUp() override {
        prefs().setValue(K::cloudPolishUserDisabled, false);
        cloud.refresh();
        panel->open(QStringLiteral("原文"), QStringLiteral("正式一点"), std::nullopt);
        panel->currentResult = QStringLiteral("结果");
        panel->currentPhase = {GetParam().phase, {}};
        panel->calls.clear();
        // The rewrite is on the other application; now the editor is in front.
        d.workspace.front = 20;
        c().rewrite().setTarget(TargetSnapshot::capture(services));
        d.workspace.front = 10;
    }
};

TEST_P(AskKeyWithPanel, IteratesOnAFinishedResultAndIgnoresARunningRound) {
    c().start(true);
    settle();
    if (!GetParam().iterates) {
        EXPECT_TRUE(state.session().isIdle());
        EXPECT_EQ(permission.requests, 0);
        EXPECT_FALSE(c().isStarting());
        EXPECT_TRUE(panel->calls.isEmpty());
        return;
    }
    ASSERT_TRUE(state.session().isRecording()) << describe(state.session()).toStdString();
    EXPECT_EQ(panel->calls, QStringList{QStringLiteral("setListening(true)")});
    EXPECT_EQ(c().session().mode, PolishMode::ask);
    EXPECT_EQ(c().session().target->appName, QStringLiteral("Other")) << "the rewrite target, not a new snapshot";
    EXPECT_EQ(d.keys.copies, 0) << "the selection is not read again";
}

INSTANTIATE_TEST_SUITE_P(Controller, AskKeyWithPanel,
                         ::testing::Values(AskPanelCase{"thinking", RewritePhase::Kind::thinking, false},
                                           AskPanelCase{"streaming", RewritePhase::Kind::streaming, false},
                                           AskPanelCase{"done", RewritePhase::Kind::done, true},
                                           AskPanelCase{"failed", RewritePhase::Kind::failed, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, AReplacedHideTimerNeverEndsALaterRecording) {
    c().showError(QStringLiteral("第一条"), 3);
    advance(milliseconds(500));
    c().showError(QStringLiteral("第二条"), 1); // replaces the first timer without cancelling it
    advance(milliseconds(1100));
    ASSERT_TRUE(state.session().isIdle());
    startRecording();
    advance(milliseconds(2000)); // the first timer fires now
    EXPECT_TRUE(state.session().isRecording());
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("show"));
}

TEST_F(Lifecycle, DictationStartClosesAVisibleRewritePanel) {
    panel->visible = true;
    panel->currentPhase = {RewritePhase::Kind::streaming, {}};
    startRecording();
    EXPECT_EQ(panel->calls, QStringList{QStringLiteral("close")});
}

TEST_F(Lifecycle, AskWithCloudSwitchedOffIsRefusedForFourSeconds) {
    c().start(true);
    settle();
    EXPECT_EQ(sessions, QStringList{QStringLiteral("error 改写需要云润色——请在设置里打开「云润色」")});
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("Basso")});
    advance(milliseconds(3990));
    EXPECT_TRUE(state.session().isError());
    advance(milliseconds(20));
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("hide"));
}

TEST_F(Lifecycle, AskWithoutSelectionAsksForOne) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    c().start(true);
    ASSERT_TRUE(runUntil([this] { return state.session().isError(); }));
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 先选中一段文本，再按 F3 口述指令"));
    EXPECT_EQ(d.keys.copies, 1);
    EXPECT_EQ(mic->starts, 0);
}

TEST_F(Lifecycle, AskWithSelectionRecordsInAskMode) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    d.accessibility.elements[QStringLiteral("/field")].selectedText = QStringLiteral("  要改写的句子 ");
    startRecording(true);
    EXPECT_EQ(c().session().mode, PolishMode::ask);
    EXPECT_TRUE(c().session().isAsk);
    EXPECT_EQ(c().session().target->selectedText, QStringLiteral("  要改写的句子 "));
}

// The hotkey's grab took the focus from the target for a moment; it reports
// its field focused again a little later.
TEST_F(Lifecycle, AskWaitsForTheTargetToReportItsFocusBeforeReadingTheSelection) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    d.accessibility.elements[QStringLiteral("/field")].selectedText = QStringLiteral("要改写的句子");
    d.accessibility.focused.reset();
    c().start(true);
    advance(milliseconds(60));
    EXPECT_FALSE(state.session().isError()) << describe(state.session()).toStdString();
    d.accessibility.focused = QStringLiteral("/field");
    ASSERT_TRUE(runUntil([this] { return state.session().isRecording(); })) << describe(state.session()).toStdString();
    EXPECT_EQ(c().session().target->selectedText, QStringLiteral("要改写的句子"));
    EXPECT_EQ(d.keys.copies, 0) << "the selection was there to read; no copy needed";
}

TEST_F(Lifecycle, AskInAProgramThatNeverShowsAFocusedFieldFallsBackToCopying) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    d.accessibility.focused.reset();
    c().start(true);
    ASSERT_TRUE(runUntil([this] { return state.session().isError(); }));
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 先选中一段文本，再按 F3 口述指令"));
    EXPECT_EQ(d.keys.copies, 1);
}

struct StartRefusal {
    const char* name;
    bool ready;
    bool missing;
    std::optional<QString> failure;
    bool granted;
    QString message;
    bool opensSettings;
};

class StartRefused : public ControllerTest, public ::testing::WithParamInterface<StartRefusal> {};

TEST_P(StartRefused, ShowsWhyForThreeSeconds) {
    const auto& p = GetParam();
    asr->ready = p.ready;
    asr->failure = p.failure;
    modelsMissing = p.missing;
    permission.granted = p.granted;
    int opened = 0;
    c().setOpenModelSettings([&] { ++opened; });
    c().start(false);
    settle();
    EXPECT_EQ(describe(state.session()), QStringLiteral("error ") + p.message);
    EXPECT_EQ(opened, p.opensSettings ? 1 : 0);
    EXPECT_FALSE(c().isStarting());
    EXPECT_EQ(mic->starts, 0);
    advance(milliseconds(2990));
    EXPECT_TRUE(state.session().isError());
    advance(milliseconds(20));
    EXPECT_TRUE(state.session().isIdle());
}

INSTANTIATE_TEST_SUITE_P(
    Controller, StartRefused,
    ::testing::Values(StartRefusal{"modelsMissing", false, true, QStringLiteral("坏了"), true,
                                   QStringLiteral("首次使用需下载识别模型——已为你打开设置页"), true},
                      StartRefusal{"engineFailed", false, false, QStringLiteral("语音识别模型加载失败"), true,
                                   QStringLiteral("语音识别模型加载失败"), false},
                      StartRefusal{"engineLoading", false, false, std::nullopt, true,
                                   QStringLiteral("识别引擎加载中，请稍候再试"), false},
                      StartRefusal{"microphoneRefused", true, false, std::nullopt, false,
                                   QStringLiteral("没有麦克风权限：请在桌面的隐私设置里允许 Zelk 使用麦克风"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, MicrophoneThatDoesNotOpenEndsTheSession) {
    mic->failures.push_back(CaptureError::Case::timeout);
    c().start(false);
    settle();
    EXPECT_EQ(sessions,
              (QStringList{QStringLiteral("recording"), QStringLiteral("error 麦克风无响应，请检查或在声音设置里切换麦克风")}));
    EXPECT_FALSE(c().hotkey().isCapturingEscape());
    EXPECT_TRUE(asr->calls.contains(QStringLiteral("endSession")));
}

TEST_F(Lifecycle, WithoutAMicrophoneTheErrorSaysSo) {
    mic->failures.push_back(CaptureError::Case::noInputDevice);
    c().start(false);
    settle();
    EXPECT_EQ(sessions, (QStringList{QStringLiteral("recording"), QStringLiteral("error 没有找到麦克风——请接上麦克风后再试")}));
}

struct StallCase {
    const char* name;
    bool firstChunkArrived;
    int quietSecondsWithoutRecovery;
};

class Stall : public ControllerTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(Stall, RecoveryStartsOnlyPastTheLimit) {
    startRecording();
    if (GetParam().firstChunkArrived) {
        mic->chunk(1, 0.5f);
        settle();
    }
    advance(std::chrono::seconds(GetParam().quietSecondsWithoutRecovery));
    EXPECT_FALSE(c().recording().isRecovering());
    EXPECT_EQ(mic->stops, 0);
    advance(std::chrono::seconds(1));
    EXPECT_TRUE(c().recording().isRecovering());
    EXPECT_EQ(mic->stops, 1);
    EXPECT_EQ(state.micNotice(), QStringLiteral("麦克风已断开或切换，正在重新连接…"));
    // The first restart after 0.25 s succeeds: the session goes on with the same stream.
    advance(milliseconds(260));
    EXPECT_FALSE(c().recording().isRecovering());
    EXPECT_EQ(state.micNotice(), std::nullopt);
    EXPECT_EQ(mic->starts, 2);
    mic->chunk(7, 0.5f);
    settle();
    EXPECT_EQ(asr->fedFirstSamples.last(), 7);
    EXPECT_TRUE(state.session().isRecording());
}

INSTANTIATE_TEST_SUITE_P(Controller, Stall,
                         ::testing::Values(StallCase{"beforeFirstChunk", false, 8}, StallCase{"afterFirstChunk", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, DeviceChangeDuringRecoveryDoesNotStartASecond) {
    startRecording();
    mic->failAlways = true;
    mic->configurationChanged();
    ASSERT_TRUE(c().recording().isRecovering());
    mic->configurationChanged();
    advance(milliseconds(300));
    mic->configurationChanged();
    EXPECT_EQ(mic->stops, 1);
    advance(milliseconds(600 + 1000 + 1500));
    EXPECT_EQ(mic->starts, 1 + 4) << "one recovery of four attempts";
}

TEST_F(Lifecycle, FourFailedRestartsFinishTheSessionAndReportTheLostMicrophone) {
    asr->finalText = QStringLiteral("今天下午三点开会");
    startRecording();
    mic->failAlways = true;
    advance(std::chrono::seconds(9));
    ASSERT_TRUE(c().recording().isRecovering());
    ASSERT_TRUE(runUntil([this] { return state.session().isDone(); }));
    EXPECT_EQ(mic->starts, 5);
    EXPECT_TRUE(c().recording().microphoneLost());
    EXPECT_TRUE(summary().endsWith(QStringLiteral(" · 麦克风中途断开"))) << summary().toStdString();
    EXPECT_EQ(history.recent().size(), 1);
}

TEST_F(Lifecycle, LostMicrophoneWithNothingRecordedSaysSo) {
    startRecording();
    mic->failAlways = true;
    ASSERT_TRUE(runUntil([this] { return state.session().isError(); }, std::chrono::seconds(20)));
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 麦克风已断开，没有录到内容——检查麦克风后重试"));
    EXPECT_TRUE(history.recent().isEmpty());
}

TEST_F(Lifecycle, SilenceWarnsOnceWhileNothingIsHeard) {
    startRecording();
    for (int i = 0; i < 12; ++i) {
        mic->chunk(1, 0.01f);
        advance(milliseconds(500));
    }
    EXPECT_TRUE(state.micWarning());
    EXPECT_EQ(sounds.played.count(QStringLiteral("Funk")), 1);
    mic->chunk(1, 0.2f);
    settle();
    EXPECT_FALSE(state.micWarning()) << "a loud chunk clears the warning";
    for (int i = 0; i < 14; ++i) {
        mic->chunk(1, 0.01f);
        advance(milliseconds(500));
    }
    EXPECT_TRUE(state.micWarning());
    EXPECT_EQ(sounds.played.count(QStringLiteral("Funk")), 1) << "Funk only once per session";
}

TEST_F(Lifecycle, CancelWhileRecordingDropsEverything) {
    asr->finalText = QStringLiteral("不该出现");
    startRecording();
    mic->chunk(1, 0.5f);
    settle();
    c().handleHotkey(HotkeyMonitor::HotkeyEvent::cancel);
    settle();
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("hide"));
    EXPECT_EQ(sounds.played.last(), QStringLiteral("Bottle"));
    EXPECT_FALSE(c().hotkey().isCapturingEscape());
    EXPECT_TRUE(asr->calls.contains(QStringLiteral("endSession")));
    EXPECT_TRUE(panel->calls.contains(QStringLiteral("setListening(false)")));
    advance(std::chrono::seconds(10));
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(d.clipboard.calls.isEmpty());
    EXPECT_TRUE(history.recent().isEmpty());
    EXPECT_FALSE(history.lastSession());
}

TEST_F(Lifecycle, EscapeWithACapsuleDropDownOpenClosesItAndKeepsRecording) {
    startRecording();
    capsule.popupOpen = true;
    c().handleHotkey(HotkeyMonitor::HotkeyEvent::cancel);
    settle();
    EXPECT_FALSE(capsule.popupOpen);
    EXPECT_TRUE(state.session().isRecording());
    EXPECT_TRUE(c().hotkey().isCapturingEscape());
    c().handleHotkey(HotkeyMonitor::HotkeyEvent::cancel); // the next Escape cancels
    settle();
    EXPECT_TRUE(state.session().isIdle());
}

// The last words are often still queued behind a slow decode when the user stops.
TEST_F(Lifecycle, AudioQueuedAtTheStopIsFedBeforeTheStreamEnds) {
    startRecording();
    asr->holdFeeds = true;
    ASSERT_TRUE(mic->chunk(1, 0.5f));
    settle();
    ASSERT_TRUE(asr->feedWaiting());
    ASSERT_TRUE(mic->chunk(2, 0.5f));
    ASSERT_TRUE(mic->chunk(3, 0.5f));
    c().finish();
    settle();
    EXPECT_FALSE(asr->calls.contains(QStringLiteral("finishStreaming"))) << "not while chunks wait";
    asr->releaseFeeds();
    ASSERT_TRUE(runUntil([this] { return asr->calls.contains(QStringLiteral("finishStreaming")); }));
    EXPECT_EQ(asr->fedFirstSamples, (QList<float>{1, 2, 3}));
}

TEST_F(Lifecycle, LateWorkOfAnEndedSessionChangesNothing) {
    asr->onFeed = [](const std::vector<float>&) { return partial(QStringLiteral("迟到的字幕")); };
    startRecording();
    asr->holdFeeds = true;
    auto handler = mic->handler; // the audio thread still holds it
    mic->chunk(1, 0.5f);
    settle();
    ASSERT_TRUE(asr->feedWaiting());
    c().cancel();
    asr->releaseFeeds();  // the streaming decode answers after the cancel
    handler({2.f}, 0.9f); // and a block arrives late
    settle();
    EXPECT_EQ(state.caption(), CaptionText{});
    EXPECT_EQ(state.audioLevel(), 0.f);
    EXPECT_FALSE(state.micReady());
    EXPECT_EQ(asr->fedFirstSamples, QList<float>{1}) << "nothing fed after the cancel";
}

TEST_F(Lifecycle, EscapeWhileRefiningDoesNothing) {
    asr->finalText = QStringLiteral("会议改到明天");
    asr->holdFinalPass = true;
    startRecording();
    c().finish();
    settle();
    ASSERT_TRUE(asr->finalPassWaiting());
    c().handleHotkey(HotkeyMonitor::HotkeyEvent::cancel);
    EXPECT_EQ(describe(state.session()), QStringLiteral("refining 识别中"));
    EXPECT_FALSE(sounds.played.contains(QStringLiteral("Bottle")));
    asr->releaseFinalPass();
    ASSERT_TRUE(runUntil([this] { return state.session().isDone(); }));
    EXPECT_EQ(pastes, 1);
}

TEST_F(Lifecycle, EndingTheSessionDuringTheFinalPassDeliversNothing) {
    asr->finalText = QStringLiteral("会议改到明天");
    asr->holdFinalPass = true;
    startRecording();
    c().finish();
    settle();
    ASSERT_TRUE(asr->finalPassWaiting());
    c().sessionScope().end();
    asr->releaseFinalPass();
    advance(std::chrono::seconds(6));
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(history.recent().isEmpty());
    EXPECT_FALSE(sounds.played.contains(QStringLiteral("Glass")));
}

struct ModeChangeCase {
    const char* name;
    bool ask;
    PolishMode expectedSessionMode;
};

class ModeChange : public ControllerTest, public ::testing::WithParamInterface<ModeChangeCase> {};

TEST_P(ModeChange, StoredAlwaysAppliedOnlyToADictation) {
    if (GetParam().ask) {
        prefs().setValue(K::cloudPolishUserDisabled, false);
        cloud.refresh();
        d.accessibility.elements[QStringLiteral("/field")].selectedText = QStringLiteral("选中的话");
    }
    startRecording(GetParam().ask);
    capsule.onModeSelect(PolishMode::translate);
    EXPECT_EQ(Settings::mode(), PolishMode::translate);
    EXPECT_EQ(c().session().mode, GetParam().expectedSessionMode);
    EXPECT_EQ(capsule.currentMode(), GetParam().expectedSessionMode);
}

INSTANTIATE_TEST_SUITE_P(Controller, ModeChange,
                         ::testing::Values(ModeChangeCase{"dictation", false, PolishMode::translate},
                                           ModeChangeCase{"ask", true, PolishMode::ask}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, AutoModeFollowsTheTargetApplication) {
    prefs().setValue(K::autoMode, true);
    prefs().setValue(K::appModeMap, QJsonObject{{QStringLiteral("Editor"), QStringLiteral("doc")}});
    startRecording();
    EXPECT_EQ(c().session().mode, PolishMode::doc);
    EXPECT_EQ(capsule.currentMode(), PolishMode::doc);
    c().cancel();
    EXPECT_EQ(capsule.currentMode(), PolishMode::clean) << "outside a session the stored mode";
}

TEST_F(Lifecycle, HotkeyRetryMountsOnceTheKeysCanBeTaken) {
    keySource->refuseInstall = true;
    EXPECT_FALSE(c().startHotkey());
    int mounted = 0;
    c().keepRetryingHotkey([&] { ++mounted; });
    advance(std::chrono::seconds(8));
    EXPECT_EQ(mounted, 0);
    keySource->refuseInstall = false;
    advance(std::chrono::seconds(4));
    EXPECT_EQ(mounted, 1);
    EXPECT_TRUE(c().hotkeyMounted());
    advance(std::chrono::seconds(8));
    EXPECT_EQ(keySource->installs, 1);
}

TEST_F(Lifecycle, EngineHooksPassTheCappedHotwords) {
    dictionary.add(QStringLiteral("Kubernetes"));
    dictionary.add(QStringLiteral("飞书"));
    c().preloadEngines();
    c().asrModelsDidChange();
    c().dictionaryDidChange();
    settle();
    EXPECT_EQ(asr->calls,
              (QStringList{QStringLiteral("load 飞书 Kubernetes"), QStringLiteral("reloadAfterInstall 飞书 Kubernetes"),
                           QStringLiteral("reloadHotwords 飞书 Kubernetes")}));
}

} // namespace
