// The edit-learning watch: re-reading the target field after a paste and
// learning the correction the user made there.

#include "session/controller_fixture.h"
#include "session/edit_watch.h"
#include "session/session_display.h"

#include <QFile>

using namespace zelk;
using namespace zelk::test;
namespace K = Settings::Key;
using std::chrono::milliseconds;

namespace {

const QString inserted = QStringLiteral("打开github看看");

class EditWatch : public ControllerTest {
protected:
    void setField(const QString& text) { d.accessibility.elements[QStringLiteral("/field")].value = text; }
    void watch(const QString& before = QStringLiteral("前文") + inserted) {
        setField(before);
        c().editWatch().start(inserted, TargetSnapshot::capture(services));
    }
    bool learnedGitHub() const { return dictionary.terms().contains(QStringLiteral("GitHub")); }
};

TEST_F(EditWatch, SettledCorrectionIsLearnedWithANoticeAndUndo) {
    watch();
    advance(milliseconds(600 + 800));
    setField(QStringLiteral("前文打开GitHub看看"));
    advance(milliseconds(800));
    ASSERT_TRUE(c().editWatch().pending());
    EXPECT_EQ(c().editWatch().pending()->right, QStringLiteral("GitHub"));
    EXPECT_FALSE(learnedGitHub()) << "not before the change has settled";
    advance(milliseconds(1600));
    EXPECT_TRUE(learnedGitHub());
    EXPECT_FALSE(c().editWatch().pending());
    EXPECT_EQ(describe(state.session()), QStringLiteral("done 已进入记忆：「GitHub」"));
    EXPECT_EQ(capsule.calls.last(), QStringLiteral("show"));
    EXPECT_TRUE(asr->calls.contains(QStringLiteral("reloadHotwords GitHub")));
    ASSERT_TRUE(state.hasUndoAction());
    state.undoAction()();
    EXPECT_FALSE(learnedGitHub());
    EXPECT_EQ(asr->calls.last(), QStringLiteral("reloadHotwords "));
    advance(milliseconds(3200));
    EXPECT_TRUE(state.session().isIdle());
}

TEST_F(EditWatch, EachChangeRestartsTheSettleTime) {
    watch();
    advance(milliseconds(1400));
    setField(QStringLiteral("前文打开GitHub看看"));
    advance(milliseconds(800));
    setField(QStringLiteral("前文打开GitHub看看吧"));
    advance(milliseconds(800));
    setField(QStringLiteral("前文打开GitHub看看吧。"));
    advance(milliseconds(800));
    EXPECT_FALSE(learnedGitHub()) << "still typing";
    advance(milliseconds(1600));
    EXPECT_TRUE(learnedGitHub());
}

TEST_F(EditWatch, NothingTypedEndsAfterThirtySecondsWithoutLearning) {
    watch();
    advance(std::chrono::seconds(31));
    EXPECT_FALSE(c().editWatch().pending());
    EXPECT_TRUE(dictionary.terms().isEmpty());
    EXPECT_TRUE(suggestions.counts().isEmpty());
    EXPECT_EQ(clock.sleeperCount(), 0u) << "the watch has ended";
}

TEST_F(EditWatch, SendingTheMessageEndsTheWatchAndLearnsWhatWasSeen) {
    watch();
    advance(milliseconds(1400));
    setField(QStringLiteral("前文打开GitHub看看"));
    advance(milliseconds(800));
    setField(QString()); // sent: the field is cleared
    advance(milliseconds(800));
    EXPECT_TRUE(learnedGitHub());
}

TEST_F(EditWatch, FieldWithoutTheInsertedTextIsNotWatched) {
    watch(QStringLiteral("别的内容"));
    advance(milliseconds(700));
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(EditWatch, FieldsLongerThan500CharactersAreNeverAnalysed) {
    const QString filler(495, QChar(0x5B57));
    watch(filler + inserted);
    advance(milliseconds(1400));
    setField(filler + QStringLiteral("打开GitHub看看"));
    advance(std::chrono::seconds(5));
    EXPECT_FALSE(c().editWatch().pending());
    EXPECT_FALSE(learnedGitHub());
}

TEST_F(EditWatch, ACorrectionTheDictionaryAlreadyMakesIsNotLearnedAgain) {
    dictionary.add(QStringLiteral("github"));
    watch();
    advance(milliseconds(1400));
    setField(QStringLiteral("前文打开GitHub看看"));
    advance(std::chrono::seconds(3));
    EXPECT_EQ(dictionary.terms(), QStringList{QStringLiteral("github")});
    EXPECT_FALSE(state.session().isDone());
}

TEST_F(EditWatch, LearningOffStartsNoWatch) {
    prefs().setValue(K::learnWords, QStringLiteral("off"));
    watch();
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

// A homophone fix between Chinese words is only tried, never added to the
// dictionary; its undo ends the trial.
TEST_F(EditWatch, HomophoneFixIsTriedWithANoticeAndUndo) {
    setField(QStringLiteral("我们在线讨论"));
    c().editWatch().start(QStringLiteral("我们在线讨论"), TargetSnapshot::capture(services));
    advance(milliseconds(1400));
    setField(QStringLiteral("我们再现讨论"));
    advance(milliseconds(2400));
    ASSERT_EQ(suggestions.trial().size(), 1) << describe(state.session()).toStdString();
    EXPECT_EQ(suggestions.trial().front().entry, QStringLiteral("在线=再现"));
    EXPECT_TRUE(dictionary.terms().isEmpty());
    EXPECT_EQ(describe(state.session()), QStringLiteral("done 已进入记忆：「再现」"));
    ASSERT_TRUE(state.hasUndoAction());
    state.undoAction()();
    EXPECT_TRUE(suggestions.trial().isEmpty());
    EXPECT_TRUE(suggestions.dismissed().contains(QStringLiteral("在线=再现"))) << "not tried again";
}

TEST_F(EditWatch, AcceptedSuggestionGoesIntoTheDictionaryOnce) {
    const QString path = cloud.home.path() + QStringLiteral("/reviewed.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"pending":[{"from":"泽尔克","to":"Zelk","entry":"泽尔克=Zelk","time":1}]})");
    }
    WordSuggestionStore reviewed(path, &clock);
    ASSERT_EQ(reviewed.pending().size(), 1);
    int reloads = 0;
    SessionDisplay display(state, capsule, sounds, clock, {});
    zelk::EditWatch watch(state, display, dictionary, reviewed, clock, [&] { ++reloads; }, {});

    watch.accept(QStringLiteral("泽尔克=Zelk"));
    EXPECT_EQ(dictionary.terms(), QStringList{QStringLiteral("泽尔克=Zelk")});
    EXPECT_TRUE(reviewed.pending().isEmpty());
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(WordSuggestionStore(path, &clock).pending().isEmpty()) << "the file no longer offers it";

    watch.accept(QStringLiteral("泽尔克=Zelk"));
    EXPECT_EQ(reloads, 1) << "a second accept finds nothing to take";
}

TEST_F(EditWatch, NoticeDuringTheNextRecordingIsQueuedForItsSummary) {
    watch();
    advance(milliseconds(1400));
    setField(QStringLiteral("前文打开GitHub看看"));
    advance(milliseconds(800));
    // Not settled yet when the next dictation starts: the start learns it silently.
    asr->finalText = QStringLiteral("第二句话");
    startRecording();
    EXPECT_TRUE(learnedGitHub());
    EXPECT_EQ(c().editWatch().queuedNote(), QStringLiteral("已进入记忆"));
    EXPECT_EQ(describe(state.session()), QStringLiteral("recording"));
    finishAndWaitForResult();
    EXPECT_EQ(summary(), QStringLiteral("已写入 Editor · 4 字 · 已进入记忆"));
    EXPECT_FALSE(c().editWatch().queuedNote());

    // Once only.
    advance(std::chrono::seconds(3));
    startRecording();
    finishAndWaitForResult();
    EXPECT_EQ(summary(), QStringLiteral("已写入 Editor · 4 字"))
        << sessions.join(QLatin1Char('|')).toStdString() << asr->calls.join(QLatin1Char('|')).toStdString();
}

TEST_F(EditWatch, WatchEndingWhileRecordingQueuesTheNotice) {
    watch();
    advance(milliseconds(1400));
    setField(QStringLiteral("前文打开GitHub看看"));
    // The next session records, but the watch of the previous paste is not
    // cancelled by anything but a start; simulate a recording state.
    state.setSession(SessionState::recording(clock.wallNow()));
    advance(milliseconds(2400));
    EXPECT_TRUE(learnedGitHub());
    EXPECT_EQ(describe(state.session()), QStringLiteral("recording"));
    EXPECT_EQ(c().editWatch().queuedNote(), QStringLiteral("已进入记忆"));
    EXPECT_FALSE(state.hasUndoAction()) << "no undo is offered for a queued notice";
}

} // namespace
