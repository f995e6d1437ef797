// The finishing pipeline: from the stopped recording to the delivered text,
// its summary, its history row and the automatic hide.

#include "session/controller_fixture.h"

#include <QFile>

#include <sqlite3.h>

using namespace zelk;
using namespace zelk::test;
namespace K = Settings::Key;
using std::chrono::milliseconds;

namespace {

class Pipeline : public ControllerTest {
protected:
    // One whole dictation whose final pass answers `text`.
    void dictate(const QString& text, bool ask = false) {
        asr->draft = QStringLiteral("草稿");
        asr->finalText = text;
        asr->duration = 2.5;
        startRecording(ask);
        finishAndWaitForResult();
    }
};

TEST_F(Pipeline, DictationIsPastedRecordedAndHiddenAfterwards) {
    dictate(QStringLiteral("明天下午3点开会"));
    EXPECT_EQ(sessions, (QStringList{QStringLiteral("recording"), QStringLiteral("refining 识别中"),
                                     QStringLiteral("refining 写入中"), QStringLiteral("done 已写入 Editor · 10 字")}));
    EXPECT_EQ(pastes, 1);
    // Typography spaces the digit.
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("明天下午 3 点开会"));
    EXPECT_EQ(state.finalText(), QStringLiteral("明天下午 3 点开会"));
    EXPECT_EQ(sounds.played, (QStringList{QStringLiteral("Tink"), QStringLiteral("Glass")}));
    EXPECT_TRUE(asr->calls.contains(QStringLiteral("finalTranscript 草稿")));
    ASSERT_EQ(history.recent().size(), 1);
    const HistoryEntry& row = history.recent().front();
    EXPECT_EQ(row.mode, QStringLiteral("clean"));
    EXPECT_EQ(row.appName, QStringLiteral("Editor"));
    EXPECT_EQ(row.draft, QStringLiteral("明天下午 3 点开会"));
    EXPECT_EQ(row.delivered, QStringLiteral("明天下午 3 点开会"));
    EXPECT_EQ(row.duration, 2.5);
    EXPECT_EQ(row.outcome, QStringLiteral("pasted"));
    EXPECT_EQ(row.polishSource, QStringLiteral("原文"));

    advance(milliseconds(2190));
    EXPECT_TRUE(state.session().isDone());
    advance(milliseconds(20));
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("hide"));
}

// Another program holds a store's write lock for as long as it lives.
class LockedDatabase {
public:
    explicit LockedDatabase(const QString& path) {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ~LockedDatabase() {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

private:
    sqlite3* m_db = nullptr;
};

// A store that refuses the write: no success receipt, and the text waits for
// the next write instead of being lost.
TEST_F(Pipeline, NoteTheStoreRefusesIsNotReportedAsFiled) {
    {
        LockedDatabase locked(cloud.home.path() + QStringLiteral("/notes.db"));
        dictate(QStringLiteral("记个任务买牛奶和面包"));
        EXPECT_EQ(describe(state.session()), QStringLiteral("error 速记未能写入，已暂存，稍后补写"));
        EXPECT_EQ(sounds.played.last(), QStringLiteral("Basso"));
        EXPECT_TRUE(notes.items().isEmpty());
        advance(milliseconds(4000));
    }
    dictate(QStringLiteral("速记明天十点开会"));
    EXPECT_EQ(summary(), QStringLiteral("已记入速记（笔记）· 6 字"));
    ASSERT_EQ(notes.items().size(), 2);
    EXPECT_EQ(notes.items().back().text, QStringLiteral("买牛奶和面包"));
}

TEST_F(Pipeline, HistoryRowTheStoreRefusesIsSaidInTheReceipt) {
    {
        LockedDatabase locked(cloud.home.path() + QStringLiteral("/history.db"));
        dictate(QStringLiteral("明天见"));
    }
    EXPECT_EQ(pastes, 1) << "the text itself was delivered";
    EXPECT_EQ(summary(), QStringLiteral("已写入 Editor · 3 字 · 历史记录已暂存，稍后补写"));
    EXPECT_TRUE(history.recent().isEmpty());
    EXPECT_EQ(history.lastSession()->delivered, QStringLiteral("明天见"));
}

TEST_F(Pipeline, DictionaryCorrectionsAndTypographyComeBeforeEverythingElse) {
    dictionary.add(QStringLiteral("非书=飞书"));
    dictate(QStringLiteral("打开非书"));
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("打开飞书"));
}

TEST_F(Pipeline, UnreachableTargetLeavesTheTextOnTheClipboard) {
    asr->finalText = QStringLiteral("你好世界");
    startRecording();
    d.workspace.running[10].isTerminated = true;
    finishAndWaitForResult();
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(summary().startsWith(QStringLiteral("已复制 4 字（"))) << summary().toStdString();
    EXPECT_TRUE(summary().endsWith(QStringLiteral("）· Ctrl+V 粘贴"))) << summary().toStdString();
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().outcome, QStringLiteral("copied"));
}

struct CaretCase {
    const char* name;
    QString beforeCaret; // the field's text up to the caret
    QString transcript;
    QString pasted;
};
void PrintTo(const CaretCase& row, std::ostream* os) { *os << row.name; }

class AtTheCaret : public Pipeline, public ::testing::WithParamInterface<CaretCase> {};

// A second dictation into the same field continues after the first one's last
// word; only words of scripts written with spaces are kept apart.
TEST_P(AtTheCaret, ANewWordIsKeptApartFromTheWordBeforeIt) {
    auto& field = d.accessibility.elements[QStringLiteral("/field")];
    field.rangeText = GetParam().beforeCaret;
    field.selectedRange = Accessibility::TextRange{GetParam().beforeCaret.size(), 0};
    dictate(GetParam().transcript);
    EXPECT_EQ(d.clipboard.text(), GetParam().pasted);
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().delivered, GetParam().transcript) << "the history keeps the words as dictated";
}

INSTANTIATE_TEST_SUITE_P(
    Controller, AtTheCaret,
    ::testing::Values(
        CaretCase{"afterAWord", QStringLiteral("Questions"), QStringLiteral("success"), QStringLiteral(" success")},
        CaretCase{"afterADigit", QStringLiteral("Room 3"), QStringLiteral("apples"), QStringLiteral(" apples")},
        CaretCase{"afterAFullStop", QStringLiteral("Done."), QStringLiteral("Next"), QStringLiteral(" Next")},
        CaretCase{"afterASpace", QStringLiteral("Questions "), QStringLiteral("success"), QStringLiteral("success")},
        CaretCase{"atTheStart", QString(), QStringLiteral("success"), QStringLiteral("success")},
        CaretCase{"latinAfterChinese", QStringLiteral("我们"), QStringLiteral("success"), QStringLiteral("success")},
        CaretCase{"chineseAfterLatin", QStringLiteral("Questions"), QStringLiteral("成功了"), QStringLiteral("成功了")}),
    [](const auto& info) { return std::string(info.param.name); });

struct RouteCase {
    const char* name;
    QString transcript;
    QString summary;
    QString delivered;   // empty: nothing typed
    QString historyMode; // empty: not recorded
    int notes;
};

class Routes : public Pipeline, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routes, EachKindOfUtteranceEndsItsOwnWay) {
    const auto& p = GetParam();
    dictate(p.transcript);
    EXPECT_EQ(summary(), p.summary);
    EXPECT_EQ(pastes, p.delivered.isEmpty() ? 0 : 1);
    if (!p.delivered.isEmpty()) {
        EXPECT_EQ(d.clipboard.text(), p.delivered);
    }
    EXPECT_EQ(notes.items().size(), p.notes);
    if (p.historyMode.isEmpty()) {
        EXPECT_TRUE(history.recent().isEmpty());
    } else {
        ASSERT_EQ(history.recent().size(), 1);
        EXPECT_EQ(history.recent().front().mode, p.historyMode);
        EXPECT_EQ(history.recent().front().delivered, p.delivered);
    }
    EXPECT_EQ(sounds.played.last(), QStringLiteral("Glass"));
}

INSTANTIATE_TEST_SUITE_P(
    Controller, Routes,
    ::testing::Values(
        RouteCase{"task", QStringLiteral("记个任务买牛奶和面包"), QStringLiteral("已记入速记（任务）· 6 字"), {}, {}, 1},
        RouteCase{"computed", QStringLiteral("帮我算一下三加四乘以五"), QStringLiteral("已计算并写入 Editor · = 23"),
                  QStringLiteral("3 + 4 × 5 = 23"), QStringLiteral("calc"), 0},
        RouteCase{"notUnderstoodWithCloudOff", QStringLiteral("帮我算一下今天吃什么"),
                  QStringLiteral("没听懂算式，已按原文写入 Editor"), QStringLiteral("帮我算一下今天吃什么"),
                  QStringLiteral("calc"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pipeline, CalculationOnTheClipboardNamesTheClipboard) {
    asr->finalText = QStringLiteral("帮我算一下三加四乘以五");
    startRecording();
    d.workspace.running[10].isTerminated = true;
    finishAndWaitForResult();
    EXPECT_EQ(summary(), QStringLiteral("已计算并写入 剪贴板 · = 23 · Ctrl+V 粘贴"));
}

TEST_F(Pipeline, CalculationTheCloudSolves) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    cloud.polishAnswer = LoopbackHttpServer::Response::json(200, R"({"text":"三除以零没有意义","remaining":50})");
    asr->finalText = QStringLiteral("帮我算一下三除以零");
    startRecording();
    c().finish();
    // Real loopback traffic: wait in real time (the call's time-out runs on the
    // virtual clock), then let the delivery's own waits pass.
    ASSERT_TRUE(waitUntil([this] { return sessions.contains(QStringLiteral("refining 写入中")); }))
        << sessions.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(runUntil([this] { return state.session().isDone(); }));
    EXPECT_EQ(summary(), QStringLiteral("已计算（云兜底）并写入 Editor"));
    EXPECT_TRUE(sessions.contains(QStringLiteral("refining 整理中")));
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().polishSource, QStringLiteral("云润色"));
    EXPECT_EQ(history.recent().front().draft, QStringLiteral("帮我算一下三除以零"));
}

// The cloud was asked and did not answer: the words go in as spoken, and the
// summary says why they were not solved.
TEST_F(Pipeline, CalculationTheCloudFailsToSolveKeepsTheWords) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    cloud.polishAnswer = LoopbackHttpServer::Response::json(500, R"({"error":"internal"})");
    asr->finalText = QStringLiteral("帮我算一下三除以零");
    startRecording();
    c().finish();
    ASSERT_TRUE(waitUntil([this] { return sessions.contains(QStringLiteral("refining 写入中")); }))
        << sessions.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(runUntil([this] { return state.session().isDone(); }));
    EXPECT_EQ(summary(), QStringLiteral("Zelk 云服务暂不可用，已按原文写入 Editor"));
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("帮我算一下三除以零"));
    ASSERT_EQ(history.recent().size(), 1);
    EXPECT_EQ(history.recent().front().polishSource, QStringLiteral("原文"));
}

TEST_F(Pipeline, NothingHeardIsAnErrorForTwoSeconds) {
    dictate(QString());
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 没有听到内容"));
    EXPECT_TRUE(panel->calls.contains(QStringLiteral("setListening(false)")));
    EXPECT_TRUE(history.recent().isEmpty());
    advance(milliseconds(2190));
    EXPECT_TRUE(state.session().isError());
    advance(milliseconds(20));
    EXPECT_TRUE(state.session().isIdle());
}

class TrialRules : public Pipeline {
protected:
    void SetUp() override {
        suggestions.observe({QStringLiteral("在线"), QStringLiteral("再现"), QStringLiteral("在线=再现"), true}, 1);
    }
};

TEST_F(TrialRules, AppliedRulesOfferUndoForFourSeconds) {
    dictate(QStringLiteral("我们在线讨论"));
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("我们再现讨论"));
    EXPECT_EQ(summary(), QStringLiteral("已写入 Editor · 6 字 · 已按你的改法纠正"));
    EXPECT_EQ(history.recent().front().draft, QStringLiteral("我们再现讨论"));
    ASSERT_TRUE(state.hasUndoAction());
    advance(milliseconds(3990));
    EXPECT_TRUE(state.session().isDone());
    state.undoAction()();
    EXPECT_TRUE(suggestions.trial().isEmpty());
    EXPECT_EQ(history.recent().front().delivered, QStringLiteral("我们再现讨论")) << "the delivered text stays";
    advance(milliseconds(20));
    EXPECT_TRUE(state.session().isIdle());
}

TEST_F(TrialRules, TranslateModeNeverAppliesThem) {
    prefs().setValue(K::mode, QStringLiteral("translate"));
    dictate(QStringLiteral("我们在线讨论"));
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("我们在线讨论"));
    EXPECT_FALSE(state.hasUndoAction());
    EXPECT_EQ(history.recent().front().mode, QStringLiteral("translate"));
}

TEST_F(Pipeline, WithHistoryOffTheLastResultCanStillBePastedAgain) {
    prefs().setValue(K::saveHistory, false);
    dictate(QStringLiteral("第一段话"));
    EXPECT_TRUE(history.recent().isEmpty());
    ASSERT_TRUE(history.lastSession());
    advance(std::chrono::seconds(3));
    c().pasteLastResult();
    ASSERT_TRUE(runUntil([this] { return pastes == 2 && state.session().isDone(); }));
    EXPECT_EQ(summary(), QStringLiteral("已写入 Editor · 4 字"));
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("show"));
    advance(milliseconds(1590));
    EXPECT_TRUE(state.session().isDone());
    advance(milliseconds(20));
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_TRUE(history.recent().isEmpty());
}

// The receipt of a paste-again takes over the pending hide of a finished
// dictation; a recording started before that hide would have come due survives it.
TEST_F(Pipeline, AReplacedFinalWaitNeverEndsANewerRecording) {
    dictate(QStringLiteral("第一段话"));
    advance(milliseconds(500));
    c().pasteLastResult();
    ASSERT_TRUE(runUntil([this] { return pastes == 2; }));
    startRecording();
    advance(std::chrono::seconds(3));
    EXPECT_TRUE(state.session().isRecording()) << describe(state.session()).toStdString();
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("show"));
}

TEST_F(Pipeline, TheFinalWaitNeverEndsTheNextRecording) {
    dictate(QStringLiteral("第一段话"));
    advance(milliseconds(500));
    startRecording();
    advance(std::chrono::seconds(5));
    EXPECT_TRUE(state.session().isRecording()) << describe(state.session()).toStdString();
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("show"));
}

TEST_F(Pipeline, PasteLastResultLeavesARecordingAlone) {
    dictate(QStringLiteral("第一段话"));
    advance(std::chrono::seconds(3));
    startRecording();
    c().pasteLastResult();
    advance(std::chrono::seconds(2));
    EXPECT_TRUE(state.session().isRecording()) << describe(state.session()).toStdString();
    EXPECT_EQ(pastes, 1);
    c().finish();
    EXPECT_TRUE(runUntil([this] { return state.session().isDone(); })) << "the recording was finished as usual";
}

TEST_F(Pipeline, PasteLastResultWithoutOneIsAnError) {
    c().pasteLastResult();
    EXPECT_EQ(describe(state.session()), QStringLiteral("error 还没有可粘贴的历史结果"));
}

TEST_F(Pipeline, AskSessionHandsTheInstructionToTheRewriteFlow) {
    prefs().setValue(K::cloudPolishUserDisabled, false);
    cloud.refresh();
    d.accessibility.elements[QStringLiteral("/field")].selectedText = QStringLiteral("要改的句子");
    asr->finalText = QStringLiteral("正式一点");
    asr->duration = 1.5;
    startRecording(true);
    c().finish();
    ASSERT_TRUE(runUntil([&] { return panel->calls.contains(QStringLiteral("open")); }));
    EXPECT_EQ(panel->currentOriginal, QStringLiteral("要改的句子"));
    EXPECT_EQ(panel->currentTrail, QStringList{QStringLiteral("正式一点")});
    EXPECT_EQ(pastes, 0);
    EXPECT_TRUE(history.recent().isEmpty());
}

} // namespace
