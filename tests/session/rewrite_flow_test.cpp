// The voice rewrite of a selection: each round's cloud request, the panel's
// actions, the commit back into the target and the history record.

#include "session/controller_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace zelk;
using namespace zelk::test;
namespace K = Settings::Key;

namespace {

const QString selection = QStringLiteral("我们明天开会讨论一下");
const QString answer = QStringLiteral("我们明天召开会议进行讨论。");

LoopbackHttpServer::Response reply(const QString& text) {
    return LoopbackHttpServer::Response::json(200, QJsonDocument(QJsonObject{{"text", text}, {"remaining", 50}}).toJson());
}

class RewriteFlow : public ControllerTest {
protected:
    RewriteFlow() {
        prefs().setValue(K::cloudPolishUserDisabled, false);
        cloud.refresh();
        setSelection(QStringLiteral("  ") + selection + QStringLiteral("\n"));
        cloud.polishAnswer = reply(answer);
        c().setOnRewriteOriginalChanged([this] { ++originalChanges; });
    }

    void setSelection(const QString& text) { d.accessibility.elements[QStringLiteral("/field")].selectedText = text; }

    // The body of the last /v1/polish request.
    QJsonObject lastPolish() const {
        for (qsizetype i = cloud.server.requests().size() - 1; i >= 0; --i)
            if (cloud.server.requests()[i].path == QLatin1String("/v1/polish"))
                return QJsonDocument::fromJson(cloud.server.requests()[i].body).object();
        return {};
    }
    int polishCalls() const {
        int n = 0;
        for (const auto& r : cloud.server.requests())
            n += r.path == QLatin1String("/v1/polish");
        return n;
    }

    // One ask session with the spoken `instruction`, until the round has answered.
    void ask(const QString& instruction) {
        const qsizetype before = panel->calls.size();
        asr->finalText = instruction;
        asr->duration = 2;
        startRecording(true);
        c().finish();
        // Real loopback traffic: wait in real time.
        ASSERT_TRUE(waitUntil([&] {
            settle();
            const QStringList since = panel->calls.mid(before);
            return since.contains(QStringLiteral("deliver")) || since.contains(QStringLiteral("fail"));
        })) << panel->calls.join(QLatin1Char('|')).toStdString();
    }
    // One ask session whose cloud answer is held back, until its request has arrived.
    void askWithTheAnswerHeld() {
        cloud.polishAnswer = LoopbackHttpServer::Response::hold();
        asr->finalText = QStringLiteral("改得正式一点");
        startRecording(true);
        c().finish();
        ASSERT_TRUE(waitUntil([this] {
            settle();
            return polishCalls() == 1;
        }));
    }
    // The panel's typewriter has revealed the whole result.
    void revealed() { panel->currentPhase = {RewritePhase::Kind::done, {}}; }
    void rewritten() {
        ask(QStringLiteral("改得正式一点"));
        revealed();
    }
    void commitAndWait(bool append) {
        sessions.clear();
        append ? panel->onAppend() : panel->onReplace();
        ASSERT_TRUE(runUntil([this] { return state.session().isDone(); })) << describe(state.session()).toStdString();
    }
    QString clipboardText() { return d.clipboard.text().value_or(QString()); }

    int originalChanges = 0;
};

TEST_F(RewriteFlow, SpokenInstructionOpensThePanelAndAsksTheCloud) {
    ask(QStringLiteral("改得正式一点"));
    EXPECT_EQ(panel->calls.mid(panel->calls.indexOf(QStringLiteral("open"))),
              (QStringList{QStringLiteral("open"), QStringLiteral("deliver")}));
    EXPECT_EQ(panel->currentOriginal, selection) << "trimmed of spaces and line breaks";
    EXPECT_EQ(panel->currentTrail, QStringList{QStringLiteral("改得正式一点")});
    EXPECT_EQ(panel->currentResult, answer);
    EXPECT_FALSE(panel->targetLanguage);
    const QJsonObject body = lastPolish();
    EXPECT_EQ(body[QStringLiteral("mode")].toString(), QStringLiteral("ask"));
    EXPECT_EQ(body[QStringLiteral("text")].toString(), selection);
    EXPECT_EQ(body[QStringLiteral("instruction")].toString(), QStringLiteral("改得正式一点"));
    EXPECT_FALSE(capsule.visible) << "the panel shows the progress";
    EXPECT_EQ(c().rewrite().lastOriginal(), selection);
    EXPECT_EQ(originalChanges, 1);
    EXPECT_TRUE(history.recent().isEmpty()) << "nothing is recorded before a commit or copy";
    EXPECT_EQ(d.clipboard.calls, QStringList{}) << "the selection is untouched";
}

TEST_F(RewriteFlow, ATranslationInstructionSendsATranslateRequest) {
    ask(QStringLiteral("翻译成日语"));
    EXPECT_EQ(panel->targetLanguage, QStringLiteral("日本語"));
    const QJsonObject body = lastPolish();
    EXPECT_EQ(body[QStringLiteral("mode")].toString(), QStringLiteral("translate"));
    EXPECT_EQ(body[QStringLiteral("lang")].toString(), QStringLiteral("日本語"));
    EXPECT_EQ(body[QStringLiteral("text")].toString(), selection);
    EXPECT_FALSE(body.contains(QStringLiteral("instruction")));
}

struct FailedRound {
    const char* name;
    LoopbackHttpServer::Response cloudAnswer;
    QString instruction;
    QString message;
};
void PrintTo(const FailedRound& row, std::ostream* os) { *os << row.name; }

class RewriteRoundFails : public RewriteFlow, public ::testing::WithParamInterface<FailedRound> {};

TEST_P(RewriteRoundFails, PanelShowsWhyAndTheSelectionStays) {
    cloud.polishAnswer = GetParam().cloudAnswer;
    ask(GetParam().instruction);
    EXPECT_EQ(panel->currentPhase, RewritePhase::failed(GetParam().message));
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(history.recent().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    RewriteFlow, RewriteRoundFails,
    ::testing::Values(FailedRound{"server_error", LoopbackHttpServer::Response::withStatus(503), QStringLiteral("改得正式一点"),
                                  QStringLiteral("Zelk 云服务暂不可用，已保留原文")},
                      FailedRound{"empty_answer", reply(QString()), QStringLiteral("改得正式一点"),
                                  QStringLiteral("Zelk 云服务暂不可用，已保留原文")},
                      FailedRound{"instruction_too_long", reply(answer), QString(501, QLatin1Char('x')),
                                  QStringLiteral("选区或指令太长，云润色处理不了（选区 ≤4000 字、指令 ≤500 字）")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewriteFlow, AnAnswerThatNeverComesFailsTheRoundAtTheTimeOut) {
    ASSERT_NO_FATAL_FAILURE(askWithTheAnswerHeld());
    advance(CloudPolishService::callTimeout - std::chrono::milliseconds(100));
    EXPECT_EQ(panel->currentPhase.kind, RewritePhase::Kind::thinking);
    advance(std::chrono::milliseconds(200));
    EXPECT_EQ(panel->currentPhase, RewritePhase::failed(QStringLiteral("Zelk 云服务暂不可用，已保留原文")));
    EXPECT_EQ(pastes, 0);
}

// The quota runs out during a round: that round fails like any failed call,
// and the next press is refused before anything is recorded.
TEST_F(RewriteFlow, QuotaUsedUpDuringARoundRefusesTheNextPress) {
    cloud.polishAnswer = LoopbackHttpServer::Response::json(429, R"({"error":"quota_exceeded"})");
    cloud.meAnswer = LoopbackHttpServer::Response::json(200, servingMe(100, 100)); // the refresh it starts agrees
    ask(QStringLiteral("改得正式一点"));
    EXPECT_EQ(panel->currentPhase, RewritePhase::failed(QStringLiteral("Zelk 云服务暂不可用，已保留原文")));
    const int startsBefore = mic->starts;
    c().start(true);
    ASSERT_TRUE(waitUntil([this] {
        settle();
        return state.session().isError();
    })) << describe(state.session()).toStdString();
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 本月云润色额度已用完，选区未改动"));
    EXPECT_EQ(mic->starts, startsBefore);
}

TEST_F(RewriteFlow, SelectionGoneWhenTheInstructionArrivesCancels) {
    // No session target: the selection was lost on the way.
    spawn([this](CancellationToken) { return c().rewrite().receive(QStringLiteral("改得正式一点"), 1); });
    settle();
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 选区已丢失，改写取消"));
    EXPECT_EQ(panel->calls, QStringList{});
    EXPECT_EQ(polishCalls(), 0);
}

TEST_F(RewriteFlow, SecondRoundByVoiceRefinesThePreviousResult) {
    rewritten();
    cloud.polishAnswer = reply(QStringLiteral("更短的结果"));
    ask(QStringLiteral("再短一点"));
    EXPECT_TRUE(panel->calls.contains(QStringLiteral("setListening(true)")));
    EXPECT_EQ(panel->calls.count(QStringLiteral("open")), 1);
    EXPECT_EQ(panel->calls.last(), QStringLiteral("deliver"));
    EXPECT_EQ(panel->calls[panel->calls.size() - 2], QStringLiteral("beginRound"));
    EXPECT_EQ(lastPolish()[QStringLiteral("text")].toString(), answer) << "the base is the previous result";
    EXPECT_EQ(panel->currentTrail, (QStringList{QStringLiteral("改得正式一点"), QStringLiteral("再短一点")}));
    EXPECT_EQ(panel->currentVersion, 2);
    EXPECT_EQ(c().rewrite().lastOriginal(), selection);

    revealed();
    commitAndWait(false);
    ASSERT_EQ(history.recent().size(), 1);
    const HistoryEntry entry = history.recent().front();
    EXPECT_EQ(entry.mode, QStringLiteral("ask"));
    EXPECT_EQ(entry.appName, QStringLiteral("Editor"));
    EXPECT_EQ(entry.draft, QStringLiteral("改得正式一点 → 再短一点"));
    EXPECT_EQ(entry.delivered, QStringLiteral("更短的结果"));
    EXPECT_EQ(entry.duration, 4) << "both instructions' seconds";
    EXPECT_EQ(entry.outcome, QStringLiteral("pasted"));
    EXPECT_EQ(entry.polishSource, QStringLiteral("云润色"));
    EXPECT_EQ(entry.original, selection);
}

TEST_F(RewriteFlow, RetargetTranslatesTheOriginalSelection) {
    rewritten();
    panel->onRetarget(QStringLiteral("English"));
    ASSERT_TRUE(waitUntil([this] {
        settle();
        return panel->currentVersion == 2;
    }));
    EXPECT_EQ(panel->currentTrail.last(), QStringLiteral("→ English"));
    EXPECT_EQ(panel->targetLanguage, QStringLiteral("English"));
    const QJsonObject body = lastPolish();
    EXPECT_EQ(body[QStringLiteral("mode")].toString(), QStringLiteral("translate"));
    EXPECT_EQ(body[QStringLiteral("lang")].toString(), QStringLiteral("English"));
    EXPECT_EQ(body[QStringLiteral("text")].toString(), selection) << "the original, not the previous result";
}

TEST_F(RewriteFlow, RetargetIsIgnoredWhileARoundRunsOrAnInstructionRecords) {
    rewritten();
    panel->currentPhase = {RewritePhase::Kind::streaming, {}};
    panel->onRetarget(QStringLiteral("English"));
    revealed();
    startRecording(true);
    ASSERT_EQ(panel->currentPhase.kind, RewritePhase::Kind::listening);
    panel->onRetarget(QStringLiteral("English"));
    settle();
    EXPECT_EQ(panel->calls.count(QStringLiteral("beginRound")), 0);
    EXPECT_EQ(polishCalls(), 1);
}

struct Commit {
    const char* name;
    bool append;
    QString selected; // as the target shows it
    QString delivered;
    QString summary;
};
void PrintTo(const Commit& row, std::ostream* os) { *os << row.name; }

class RewriteCommit : public RewriteFlow, public ::testing::WithParamInterface<Commit> {};

TEST_P(RewriteCommit, PastesIntoTheTargetAndRecordsOnce) {
    setSelection(GetParam().selected);
    rewritten();
    commitAndWait(GetParam().append);
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(clipboardText(), GetParam().delivered);
    EXPECT_EQ(summary(), GetParam().summary);
    EXPECT_TRUE(capsule.visible);
    EXPECT_TRUE(sounds.played.contains(QStringLiteral("Glass")));
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(c().rewrite().target());
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().delivered, GetParam().delivered);
    EXPECT_EQ(history.recent().front().outcome, QStringLiteral("pasted"));

    advance(secondsF(2.2));
    EXPECT_FALSE(capsule.visible);
    EXPECT_EQ(describe(state.session()), QStringLiteral("idle"));
}

INSTANTIATE_TEST_SUITE_P(RewriteFlow, RewriteCommit,
                         ::testing::Values(Commit{"replace", false, selection, answer, QStringLiteral("已改写 · Ctrl+Z 可撤销")},
                                           Commit{"append", true, selection, selection + QStringLiteral("\n") + answer,
                                                  QStringLiteral("已追加到原文后 · Ctrl+Z 可撤销")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewriteFlow, CommitWhileTheTargetHasClosedLeavesTheResultOnTheClipboard) {
    rewritten();
    d.workspace.running[10].isTerminated = true;
    d.workspace.front = 20;
    commitAndWait(false);
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(clipboardText(), answer);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("已复制改写结果（"))) << summary().toStdString();
    EXPECT_TRUE(summary().endsWith(QStringLiteral("）· Ctrl+V 粘贴"))) << summary().toStdString();
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().outcome, QStringLiteral("copied"));
}

TEST_F(RewriteFlow, CommitAfterTheSelectionMovedCopiesInstead) {
    rewritten();
    setSelection(QStringLiteral("另一段文字"));
    commitAndWait(false);
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(d.clipboard.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("setText ") + answer}));
    EXPECT_EQ(summary(), QStringLiteral("选区已变化，结果已复制 · Ctrl+V 粘贴"));
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().outcome, QStringLiteral("copied"));
}

struct PanelFocusCase {
    const char* name;
    QString selectedAtCommit;
    int pastes;
    QString summary;
};
void PrintTo(const PanelFocusCase& row, std::ostream* os) { *os << row.name; }

class CommitFromTheFocusedPanel : public RewriteFlow, public ::testing::WithParamInterface<PanelFocusCase> {};

// On X11 the panel holds the keyboard at commit, so the target is not in front
// yet: its selection is compared once the target is back.
TEST_P(CommitFromTheFocusedPanel, ComparesTheSelectionOnceTheTargetIsBack) {
    rewritten();
    d.workspace.add(30, QStringLiteral("Zelk"));
    d.workspace.front = 30;
    d.accessibility.focused = QStringLiteral("/panel");
    d.workspace.onActivate = [this](qint64 pid) {
        d.workspace.front = pid;
        d.accessibility.focused = QStringLiteral("/field");
    };
    setSelection(GetParam().selectedAtCommit);
    commitAndWait(false);
    EXPECT_EQ(d.workspace.calls, QStringList{QStringLiteral("activate 10")});
    EXPECT_EQ(pastes, GetParam().pastes);
    EXPECT_EQ(clipboardText(), answer);
    EXPECT_EQ(summary(), GetParam().summary);
}

INSTANTIATE_TEST_SUITE_P(RewriteFlow, CommitFromTheFocusedPanel,
                         ::testing::Values(PanelFocusCase{"selection_moved", QStringLiteral("另一段文字"), 0,
                                                          QStringLiteral("选区已变化，结果已复制 · Ctrl+V 粘贴")},
                                           PanelFocusCase{"selection_kept", selection, 1,
                                                          QStringLiteral("已改写 · Ctrl+Z 可撤销")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewriteFlow, ActionsWaitForTheWholeResult) {
    ask(QStringLiteral("改得正式一点")); // still streaming
    panel->onReplace();
    panel->onCopy();
    settle();
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(d.clipboard.calls, QStringList{});
    EXPECT_TRUE(history.recent().isEmpty());
}

struct HistoryCase {
    const char* name;
    QStringList actions; // "copy", "replace"
    QStringList outcomes;
};
void PrintTo(const HistoryCase& row, std::ostream* os) { *os << row.name; }

class RewriteHistory : public RewriteFlow, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(RewriteHistory, EachDeliveredVersionIsRecordedOnce) {
    rewritten();
    for (const QString& action : GetParam().actions) {
        if (action == QLatin1String("copy"))
            panel->onCopy();
        else
            commitAndWait(false);
    }
    QStringList outcomes;
    for (const HistoryEntry& e : history.recent())
        outcomes.prepend(e.outcome);
    EXPECT_EQ(outcomes, GetParam().outcomes);
    EXPECT_EQ(history.recent().front().delivered, answer);
}

INSTANTIATE_TEST_SUITE_P(RewriteFlow, RewriteHistory,
                         ::testing::Values(HistoryCase{"copy", {"copy"}, {"copied"}},
                                           HistoryCase{"copy_twice", {"copy", "copy"}, {"copied"}},
                                           HistoryCase{"copy_then_replace", {"copy", "replace"}, {"copied", "pasted"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RewriteFlow, CopyKeepsThePanelOpen) {
    rewritten();
    panel->onCopy();
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(panel->copied);
    EXPECT_EQ(d.clipboard.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("setText ") + answer}));
}

TEST_F(RewriteFlow, DiscardDuringAFollowUpStopsTheRecordingAndRecordsNothing) {
    rewritten();
    startRecording(true);
    panel->onDiscard();
    settle();
    EXPECT_FALSE(state.session().isRecording());
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(c().rewrite().target());
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(history.recent().isEmpty());
    EXPECT_EQ(polishCalls(), 1);
}

TEST_F(RewriteFlow, AnAnswerArrivingAfterDiscardIsDropped) {
    ASSERT_NO_FATAL_FAILURE(askWithTheAnswerHeld());
    panel->onDiscard();
    // The held call times out on the virtual clock.
    advance(std::chrono::seconds(30));
    EXPECT_FALSE(panel->calls.contains(QStringLiteral("fail")));
    EXPECT_FALSE(panel->calls.contains(QStringLiteral("deliver")));
}

TEST_F(RewriteFlow, MicrophoneButtonStartsAndStopsTheFollowUp) {
    rewritten();
    panel->onIterate();
    settle();
    ASSERT_TRUE(state.session().isRecording());
    EXPECT_EQ(panel->currentPhase.kind, RewritePhase::Kind::listening);
    asr->finalText = QStringLiteral("再短一点");
    panel->onIterate();
    EXPECT_FALSE(state.session().isRecording());
    ASSERT_TRUE(waitUntil([this] {
        settle();
        return panel->currentVersion == 2;
    }));
}

TEST_F(RewriteFlow, StatusMenuCopiesTheOriginalOfTheLastRewrite) {
    c().copyLastRewriteOriginal();
    EXPECT_EQ(d.clipboard.calls, QStringList{}) << "no rewrite yet";
    rewritten();
    panel->onDiscard();
    c().copyLastRewriteOriginal();
    EXPECT_EQ(clipboardText(), selection);
    EXPECT_EQ(summary(), QStringLiteral("已复制改写前的原文 · Ctrl+V 粘贴"));
    EXPECT_TRUE(capsule.visible);
    advance(secondsF(1.6));
    EXPECT_FALSE(capsule.visible);

    // Not during a recording: its delivery will own the clipboard.
    d.clipboard.calls.clear();
    startRecording();
    c().copyLastRewriteOriginal();
    EXPECT_EQ(d.clipboard.calls, QStringList{});
    EXPECT_TRUE(state.session().isRecording());
}

// The tray's copy goes through the same door as every other copy: what the
// selection hid (zero-width, direction marks) does not reach the clipboard.
TEST_F(RewriteFlow, TheOriginalIsCopiedWithoutInvisibleCharacters) {
    setSelection(QStringLiteral("原\u200B文\u202E"));
    rewritten();
    panel->onDiscard();
    c().copyLastRewriteOriginal();
    EXPECT_EQ(clipboardText(), QStringLiteral("原文"));
}

} // namespace
