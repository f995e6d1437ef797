// The bridge between the main window's page and the application: the command
// table, the setting conversions, the snapshots and when they are pushed,
// against a recording page on the virtual clock.
#include "asr/asr_model_downloader.h"
#include "asr/model_catalogue.h"
#include "asr/model_locator.h"
#include "audio/log_capture.h"
#include "core/clock.h"
#include "core/settings.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_main_actions.h"
#include "fakes/fake_system_info.h"
#include "fakes/fake_web_page.h"
#include "language/edit_learner.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/bridge_commands.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "polish/polish_vocabulary.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zelk;
using namespace std::chrono_literals;

namespace {

QJsonObject cmd(const QString& name, QJsonObject args = {}) {
    args.insert(QStringLiteral("cmd"), name);
    return args;
}

class BridgeFixture : public ::testing::Test {
public: // the table rows below work on it
    test::TestHome home;
    VirtualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0))};
    AppState state;
    HistoryStore history{home.path() + QStringLiteral("/history.db"), clock};
    NotesStore notes{home.path() + QStringLiteral("/notes.db"), clock};
    PersonalDictionary dictionary{home.path() + QStringLiteral("/dictionary.json")};
    WordSuggestionStore suggestions{home.path() + QStringLiteral("/word_suggestions.json"), &clock};
    MainRouter router;
    test::FakeMainActions actions;
    test::FakeClipboard clipboard;
    test::FakeSystemInfo system;
    test::FakeWebPage page;
    std::function<QList<MicDevices::Device>()> micLister;
    std::unique_ptr<WebBridge> bridge;

    void SetUp() override {
        MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, actions.actions(), {}};
        deps.services.clock = &clock;
        deps.services.clipboard = &clipboard;
        deps.services.system = &system;
        deps.services.appVersion = QStringLiteral("1.2.3");
        deps.services.listMicrophones = [this] { return micLister ? micLister() : QList<MicDevices::Device>{}; };
        configure(deps);
        bridge = std::make_unique<WebBridge>(deps);
        bridge->attach(&page);
    }

    // Ending the bridge cancels its timer, whose sleeper wakes through the event loop.
    ~BridgeFixture() override {
        bridge.reset();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    virtual void configure(MainDeps&) {}
    void send(const QString& name, QJsonObject args = {}) { bridge->receive(cmd(name, args)); }
    // The page loaded and received its first snapshot; later pushes are changes.
    void ready() {
        send(QStringLiteral("ready"));
        page.clear();
    }
    // Lets queued pushes go out, with `n` push intervals of time passing.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            clock.advance(WebBridge::pushInterval);
        test::drainPostedWork();
    }
    QJsonValue pref(const QString& key) { return home.preferences().value(key).value_or(QJsonValue::Undefined); }
    QDate today() const { return clock.wallNow().toLocalTime().date(); }
    void addEntry(const QString& text, int daysAgo = 0, const QString& app = QStringLiteral("Editor")) {
        HistoryEntry e;
        e.createdAt = QDateTime(today().addDays(-daysAgo), QTime(12, 0));
        e.mode = QStringLiteral("clean");
        e.appName = app;
        e.draft = text + QStringLiteral(" draft");
        e.delivered = text;
        e.duration = 90;
        e.outcome = QStringLiteral("pasted");
        history.add(e);
    }
};

// ---- pushing ---------------------------------------------------------------

TEST_F(BridgeFixture, ReadySendsEveryInitialSnapshotForced) {
    send(QStringLiteral("ready"));
    send(QStringLiteral("ready"));
    ASSERT_EQ(page.count(QStringLiteral("init")), 2);
    const QJsonObject init = page.last(QStringLiteral("init"));
    for (const char* key :
         {"state", "caption", "receipt", "stats", "activity", "prefs", "history", "notes", "dict", "config", "nav"})
        EXPECT_TRUE(init.value(QLatin1String(key)).isObject()) << key;
    EXPECT_EQ(init.value("receipt").toObject(), QJsonObject({{"empty", true}}));
    EXPECT_EQ(init.value("nav").toObject(), QJsonObject({{"panel", "overview"}}));
    EXPECT_EQ(init.value("state").toObject(), QJsonObject({{"level", 0}, {"phase", "idle"}}));
}

TEST_F(BridgeFixture, PushesAreJavaScriptCallsWithSortedKeys) {
    ready();
    state.setAudioLevel(0.5f);
    tick();
    ASSERT_FALSE(page.scripts.isEmpty());
    EXPECT_EQ(
        page.scripts.first(),
        QStringLiteral(R"(window.zelkReceive && window.zelkReceive({"data":{"level":0.5,"phase":"idle"},"event":"state"}))"));
}

TEST_F(BridgeFixture, NothingIsSentWhenNothingChanged) {
    ready();
    tick(20);
    EXPECT_TRUE(page.scripts.isEmpty());
    // Idle costs no timer but the one for midnight.
    EXPECT_EQ(clock.sleeperCount(), 1u);

    state.setSession(SessionState::refining(RefineStage::polishing));
    tick();
    EXPECT_EQ(page.count(QStringLiteral("state")), 1);
    EXPECT_EQ(page.last(QStringLiteral("state")), QJsonObject({{"level", 0}, {"phase", "refining"}, {"message", "整理中"}}));
    tick(10);
    EXPECT_EQ(page.scripts.size(), 1);
}

TEST_F(BridgeFixture, AChangeReachesThePageWithoutWaiting) {
    ready();
    addEntry(QStringLiteral("新的一条"));
    test::drainPostedWork(); // no time passes
    for (const char* e : {"history", "stats", "activity", "receipt"})
        EXPECT_EQ(page.count(QLatin1String(e)), 1) << e;
    EXPECT_EQ(page.count(QStringLiteral("config")), 0);
}

TEST_F(BridgeFixture, AStreamOfChangesIsSentTenTimesASecond) {
    ready();
    for (int i = 1; i <= 50; ++i) { // a level every 20 ms for a second
        state.setAudioLevel(float(i) / 100);
        clock.advance(std::chrono::milliseconds(20));
        test::drainPostedWork();
    }
    tick();
    EXPECT_LE(page.count(QStringLiteral("state")), 11);
    EXPECT_GE(page.count(QStringLiteral("state")), 9);
    EXPECT_EQ(page.last(QStringLiteral("state")).value("level").toDouble(), 0.5);
}

TEST_F(BridgeFixture, ActivityIsRebuiltOnlyWhenTheStatisticsChange) {
    ready();
    notes.add(NoteKind::note, QStringLiteral("想法"));
    tick(3);
    EXPECT_EQ(page.count(QStringLiteral("activity")), 0);
    addEntry(QStringLiteral("你好世界"));
    tick(3);
    EXPECT_EQ(page.count(QStringLiteral("activity")), 1);
    const QJsonArray days = page.last(QStringLiteral("activity")).value("days").toArray();
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].toObject(), QJsonObject({{"date", today().toString("yyyy-MM-dd")}, {"chars", 4}, {"count", 1}}));
}

TEST_F(BridgeFixture, SetPrefAlwaysPushesPrefs) {
    tick();
    const int before = page.count(QStringLiteral("prefs"));
    send(QStringLiteral("setPref"), {{"key", "orbStyle"}, {"value", 99}});
    send(QStringLiteral("setPref"), {{"key", "orbStyle"}, {"value", 99}});
    EXPECT_EQ(page.count(QStringLiteral("prefs")), before + 2);
}

TEST_F(BridgeFixture, PushesOnlyWhileAPageIsAttached) {
    ready();
    bridge->detach();
    EXPECT_TRUE(test::waitUntil([&] { return clock.sleeperCount() == 0; }));
    addEntry(QStringLiteral("没人看"));
    tick(20);
    EXPECT_TRUE(page.scripts.isEmpty());
    send(QStringLiteral("ready"));
    EXPECT_TRUE(page.scripts.isEmpty());

    // Attached again, the page's "ready" brings everything afresh, and then changes.
    bridge->attach(&page);
    send(QStringLiteral("ready"));
    EXPECT_EQ(page.last(QStringLiteral("init")).value("receipt").toObject().value("text"), QStringLiteral("没人看"));
    state.setSession(SessionState::refining(RefineStage::writing));
    tick();
    EXPECT_EQ(page.count(QStringLiteral("state")), 1);
}

TEST_F(BridgeFixture, AReloadedPageGetsEverythingAgainInItsInit) {
    ready();
    addEntry(QStringLiteral("之前的"));
    tick();
    page.clear();
    send(QStringLiteral("ready"));
    tick(5);
    EXPECT_EQ(page.events(), QStringList{"init"}) << "the init holds it all; nothing is sent twice";
    const QJsonObject init = page.last(QStringLiteral("init"));
    EXPECT_EQ(init.value("history").toObject(), bridge->snapshot(Snapshot::history));
    EXPECT_EQ(init.value("stats").toObject(), bridge->snapshot(Snapshot::stats));
}

// Whatever changes what a snapshot shows must reach the page, exactly as a
// fresh build shows it, once.
struct KeptCase {
    const char* name;
    const char* event;
    std::function<void(BridgeFixture&)> change;
    std::function<void(BridgeFixture&)> before = {};
};

class KeptSnapshots : public BridgeFixture, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptSnapshots, FollowTheirStores) {
    const QString event = QLatin1String(GetParam().event);
    if (GetParam().before)
        GetParam().before(*this);
    ready();
    tick(10);
    const int before = page.count(event);
    GetParam().change(*this);
    // Another process's edit arrives as a file system notice.
    EXPECT_TRUE(test::waitUntil([&] {
        tick();
        return page.count(event) > before;
    }));
    const auto which = std::find_if(allSnapshots.begin(), allSnapshots.end(), [&](Snapshot s) { return eventName(s) == event; });
    ASSERT_NE(which, allSnapshots.end());
    EXPECT_EQ(page.last(event), bridge->snapshot(*which));
    tick(10);
    EXPECT_EQ(page.count(event), before + 1); // and once only
}

INSTANTIATE_TEST_SUITE_P(
    WebBridge, KeptSnapshots,
    ::testing::Values(
        KeptCase{"HistoryEntryAdded", "history", [](BridgeFixture& f) { f.addEntry(QStringLiteral("新的一条")); }},
        KeptCase{"HistoryCleared", "history", [](BridgeFixture& f) { f.history.clear(); },
                 [](BridgeFixture& f) { f.addEntry(QStringLiteral("旧的")); }},
        KeptCase{"SearchResultGainsARow", "history", [](BridgeFixture& f) { f.addEntry(QStringLiteral("周五的会议")); },
                 [](BridgeFixture& f) {
                     f.send(QStringLiteral("historySearch"), {{"query", "会议"}});
                 }},
        KeptCase{"SaveHistorySwitchedOff", "history",
                 [](BridgeFixture& f) { f.home.preferences().setValue(Settings::Key::saveHistory, false); }},
        KeptCase{"NoteAdded", "notes", [](BridgeFixture& f) { f.notes.add(NoteKind::task, QStringLiteral("买牛奶")); }},
        KeptCase{"TermAdded", "dict", [](BridgeFixture& f) { f.dictionary.add(QStringLiteral("Zelk")); }},
        KeptCase{"SuggestionRecorded", "dict",
                 [](BridgeFixture& f) {
                     f.suggestions.observe(EditLearner::Suggestion{QStringLiteral("get hub"), QStringLiteral("GitHub"),
                                                                   QStringLiteral("GitHub"), false},
                                           1);
                 }},
        KeptCase{"PreferenceSetHere", "config",
                 [](BridgeFixture& f) { f.home.preferences().setValue(Settings::Key::translateTarget, "Deutsch"); }},
        KeptCase{"PreferenceSetByAnotherProcess", "config",
                 [](BridgeFixture& f) {
                     PreferenceStore other(f.home.preferences().filePath());
                     other.setValue(Settings::Key::autoMode, true);
                 }},
        KeptCase{"OnboardingRequested", "config", [](BridgeFixture& f) { f.router.requestOnboarding(); }},
        KeptCase{"HotkeyChangedOutsideThePage", "prefs",
                 [](BridgeFixture& f) { f.home.preferences().setValue(Settings::Key::toggleKey, 96); }},
        KeptCase{"LastResultKeptWithoutHistory", "receipt",
                 [](BridgeFixture& f) {
                     HistoryEntry e;
                     e.delivered = QStringLiteral("未存入历史");
                     f.history.setLastSession(e);
                 }},
        KeptCase{"CaptionGrows", "caption",
                 [](BridgeFixture& f) {
                     f.state.setCaption({QStringLiteral("你好"), QStringLiteral("世")});
                 }},
        KeptCase{"TheDayMovesOn", "stats", [](BridgeFixture& f) { f.clock.advance(std::chrono::hours(24)); },
                 [](BridgeFixture& f) { f.addEntry(QStringLiteral("今天的")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- commands --------------------------------------------------------------

TEST_F(BridgeFixture, MalformedMessagesAndUnknownCommandsChangeNothing) {
    test::LogCapture log;
    bridge->receive(QJsonValue(42));
    bridge->receive(QJsonValue(QStringLiteral("not json")));
    bridge->receive(QJsonArray{QStringLiteral("ready")});
    bridge->receive(QJsonObject{{"cmd", 7}});
    bridge->receive(QJsonObject{{"command", "ready"}});
    send(QStringLiteral("Ready"));
    send(QStringLiteral("formatDisk"));
    EXPECT_TRUE(page.scripts.isEmpty());
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("WebBridge 未知命令：formatDisk")), 1);
    EXPECT_EQ(log.count(QStringLiteral("WebBridge 未知命令：Ready")), 1);
    // The JSON text of an object is accepted too.
    bridge->receive(QJsonValue(QStringLiteral(R"({"cmd":"runDemo"})")));
    EXPECT_EQ(actions.calls, QStringList{"runDemo"});
}

struct ForwardRow {
    const char* name;
    const char* command;
    QStringList actionCalls;
    QStringList windowCalls;
};

TEST_F(BridgeFixture, ActionAndWindowCommands) {
    const ForwardRow rows[] = {
        {"start dictation", "startDictation", {"startDictation"}, {}},
        {"ask rewrite", "askRewrite", {"askRewrite"}, {}},
        {"demo", "runDemo", {"runDemo"}, {}},
        {"close", "windowClose", {}, {"close"}},
        {"minimise", "windowMini", {}, {"minimize"}},
        {"zoom", "windowZoom", {}, {"zoom"}},
    };
    for (const ForwardRow& row : rows) {
        actions.calls.clear();
        page.windowCalls.clear();
        send(QLatin1String(row.command));
        EXPECT_EQ(actions.calls, row.actionCalls) << row.name;
        EXPECT_EQ(page.windowCalls, row.windowCalls) << row.name;
    }
}

TEST_F(BridgeFixture, CopyCommandsPutPlainTextOnTheClipboard) {
    send(QStringLiteral("copyLast"));
    send(QStringLiteral("copyText"), {{"text", ""}});
    send(QStringLiteral("copyText"), {{"text", 5}});
    send(QStringLiteral("copyText"));
    EXPECT_TRUE(clipboard.calls.isEmpty());

    addEntry(QStringLiteral("最后一次"));
    send(QStringLiteral("copyLast"));
    EXPECT_EQ(clipboard.calls, QStringList({"clear", "setText 最后一次"}));
    send(QStringLiteral("copyText"), {{"text", "片段"}});
    EXPECT_EQ(clipboard.text(), QStringLiteral("片段"));
}

TEST_F(BridgeFixture, HistoryClearKeepsLifetimeTotals) {
    addEntry(QStringLiteral("一二三"));
    send(QStringLiteral("historyClear"));
    EXPECT_TRUE(history.recent().isEmpty());
    EXPECT_EQ(bridge->snapshot(Snapshot::stats).value("totalChars").toInt(), 3);
}

TEST_F(BridgeFixture, HistorySearchTakesTheFirst200CharactersAndBlankShowsRecent) {
    addEntry(QStringLiteral("alpha report"));
    addEntry(QStringLiteral("beta notes"));
    send(QStringLiteral("historySearch"), {{"query", QString(300, QLatin1Char('q'))}});
    EXPECT_EQ(bridge->inputs().historyQuery, QString(200, QLatin1Char('q')));
    EXPECT_EQ(page.last(QStringLiteral("history")).value("items").toArray().size(), 0);

    send(QStringLiteral("historySearch"), {{"query", "  ALPHA "}});
    QJsonObject shown = page.last(QStringLiteral("history"));
    EXPECT_EQ(shown.value("query").toString(), QStringLiteral("ALPHA"));
    ASSERT_EQ(shown.value("items").toArray().size(), 1);
    const QJsonObject item = shown.value("items").toArray()[0].toObject();
    EXPECT_EQ(item.value("text").toString(), QStringLiteral("alpha report"));
    EXPECT_EQ(item.value("raw").toString(), QStringLiteral("alpha report draft"));
    EXPECT_EQ(item.value("app").toString(), QStringLiteral("Editor"));
    EXPECT_EQ(item.value("time").toString(), QDateTime(today(), QTime(12, 0)).toString("MM-dd HH:mm"));

    send(QStringLiteral("historySearch"), {{"query", "    "}});
    shown = page.last(QStringLiteral("history"));
    EXPECT_EQ(shown.value("items").toArray().size(), 2);
    EXPECT_EQ(shown.value("query").toString(), QString());
    send(QStringLiteral("historySearch"), {{"query", QJsonArray{"alpha"}}});
    EXPECT_EQ(bridge->inputs().historyQuery, QString());
}

// The history holds more than one page: the page says how many and can reach them all.
// The badge key stays the stored source; its label follows the interface language.
TEST_F(BridgeFixture, HistoryNamesEachPolishSourceInTheInterfaceLanguage) {
    const QString stored[] = {QStringLiteral("原文"), QStringLiteral("本地润色（qwen）"), QStringLiteral("云润色"),
                              QStringLiteral("接口润色（qwen2.5:7b）")};
    for (const QString& source : stored) {
        HistoryEntry e;
        e.createdAt = clock.wallNow();
        e.mode = QStringLiteral("clean");
        e.appName = QStringLiteral("Editor");
        e.draft = e.delivered = source;
        e.outcome = QStringLiteral("pasted");
        e.polishSource = source;
        history.add(e);
        clock.advance(std::chrono::seconds(1));
    }
    auto shown = [this] {
        QStringList out;
        for (const QJsonValue& item : bridge->snapshot(Snapshot::history).value("items").toArray())
            out << item.toObject().value("source").toString() + "=" + item.toObject().value("sourceLabel").toString();
        return out;
    };
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    EXPECT_EQ(shown(),
              (QStringList{"接口润色=Endpoint polish", "云润色=Cloud polish", "本地润色=Local polish", "原文=Original"}));
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("zh"));
    EXPECT_EQ(shown(), (QStringList{"接口润色=接口润色", "云润色=云润色", "本地润色=本地润色", "原文=原文"}));
}

TEST_F(BridgeFixture, HistoryPagesThroughEveryEntry) {
    for (int i = 0; i < 205; ++i)
        addEntry(QStringLiteral("第%1条%2").arg(i).arg(i % 2 ? QStringLiteral("单") : QStringLiteral("双")));
    send(QStringLiteral("ready"));
    QJsonObject shown = page.last(QStringLiteral("init")).value("history").toObject();
    EXPECT_EQ(shown.value("items").toArray().size(), 50);
    EXPECT_EQ(shown.value("total").toInt(), 205);
    EXPECT_EQ(shown.value("items").toArray().first().toObject().value("text"), QStringLiteral("第204条双"));
    for (int i = 0; i < 4; ++i)
        send(QStringLiteral("historyMore"));
    shown = page.last(QStringLiteral("history"));
    EXPECT_EQ(shown.value("items").toArray().size(), 205);
    EXPECT_EQ(shown.value("items").toArray().last().toObject().value("text"), QStringLiteral("第0条双"));

    // A new search starts again at one page.
    send(QStringLiteral("historySearch"), {{"query", "单"}});
    shown = page.last(QStringLiteral("history"));
    EXPECT_EQ(shown.value("items").toArray().size(), 50);
    EXPECT_EQ(shown.value("total").toInt(), 102);
    send(QStringLiteral("historyMore"));
    send(QStringLiteral("historyMore"));
    EXPECT_EQ(page.last(QStringLiteral("history")).value("items").toArray().size(), 102);
}

TEST_F(BridgeFixture, NoteCommandsCheckTheirIds) {
    notes.add(NoteKind::task, QStringLiteral("买牛奶"));
    notes.add(NoteKind::note, QStringLiteral("想法"));
    const qint64 task = notes.items().last().id == 1 ? 1 : notes.items().first().id;
    const QString idText = QString::number(task);

    send(QStringLiteral("noteToggle"), {{"id", idText}});
    send(QStringLiteral("noteToggle"), {{"id", double(task) + 0.5}});
    send(QStringLiteral("noteDelete"), {{"id", idText}});
    EXPECT_EQ(notes.items().size(), 2);
    for (const NoteEntry& n : notes.items())
        EXPECT_FALSE(n.done);

    send(QStringLiteral("noteToggle"), {{"id", task}}); // "done" missing: done
    auto find = [&] { return *std::find_if(notes.items().begin(), notes.items().end(), [&](auto& n) { return n.id == task; }); };
    EXPECT_TRUE(find().done);
    send(QStringLiteral("noteToggle"), {{"id", task}, {"done", false}});
    EXPECT_FALSE(find().done);
    for (const QJsonValue& notABoolean :
         {QJsonValue("no"), QJsonValue(2), QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray{})}) {
        send(QStringLiteral("noteToggle"), {{"id", task}, {"done", notABoolean}});
        EXPECT_FALSE(find().done) << "a \"done\" that is no boolean changes nothing";
    }
    send(QStringLiteral("noteToggle"), {{"id", task}, {"done", 1}});
    EXPECT_TRUE(find().done);

    send(QStringLiteral("notesExport"));
    EXPECT_EQ(clipboard.text(), notes.exportMarkdown());
    send(QStringLiteral("notesClearDone"));
    EXPECT_EQ(notes.items().size(), 1);
    send(QStringLiteral("noteDelete"), {{"id", notes.items().first().id}});
    EXPECT_TRUE(notes.items().isEmpty());
}

TEST_F(BridgeFixture, DictSetReplacesTheListAndForgetsLearnedEntriesOfRemovedTerms) {
    dictionary.replaceAll({QStringLiteral("GitHub"), QStringLiteral("Kubernetes")});
    send(QStringLiteral("dictSet"), {{"terms", QJsonArray{"GitHub", 5, "  Zelk  ", "github"}}});
    EXPECT_EQ(dictionary.terms(), PersonalDictionary::normalize({"GitHub", "  Zelk  ", "github"}));
    EXPECT_EQ(PersonalDictionary::readTerms(dictionary.path()), dictionary.terms());
    EXPECT_EQ(actions.calls, QStringList{"dictionaryChanged"});

    // Anything but a list leaves the dictionary alone.
    const QStringList kept = dictionary.terms();
    send(QStringLiteral("dictSet"), {{"terms", "GitHub"}});
    send(QStringLiteral("dictSet"));
    EXPECT_EQ(dictionary.terms(), kept);
    EXPECT_EQ(actions.calls.size(), 1);
}

TEST_F(BridgeFixture, SuggestionCommandsActOnlyOnWhatThePageWasShown) {
    // A store that holds one pending suggestion, as the learning leaves it.
    const QString path = home.path() + QStringLiteral("/pending.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"pending": [{"from": "泽尔克", "to": "Zelk", "entry": "泽尔克=Zelk", "time": 1}]})");
    file.close();
    WordSuggestionStore store(path, &clock);
    ASSERT_EQ(store.pending().size(), 1);
    MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, actions.actions(), {}};
    deps.suggestions = &store;
    WebBridge other(deps);
    auto post = [&](const char* name, QJsonObject args) { other.receive(cmd(QLatin1String(name), args)); };

    dictionary.replaceAll({QStringLiteral("Zelk")});
    post("dictForget", {{"entry", ""}});
    post("dictAccept", {{"entry", 3}});
    post("dictAccept", {{"entry", "从未建议=Never"}});
    post("dictDismiss", {{"entry", QString(9 << 20, QLatin1Char('x'))}});
    post("dictForget", {{"entry", "unknown"}});
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_TRUE(store.dismissed().isEmpty()) << "nothing the page was not shown is kept";

    post("dictForget", {{"entry", "zelk"}});
    EXPECT_TRUE(dictionary.terms().isEmpty());
    post("dictAccept", {{"entry", "泽尔克=Zelk"}});
    EXPECT_EQ(actions.calls, QStringList({"dictionaryChanged", "acceptSuggestion 泽尔克=Zelk"}));
    post("dictDismiss", {{"entry", "泽尔克=Zelk"}});
    EXPECT_TRUE(store.dismissed().contains(QStringLiteral("泽尔克=Zelk")));
}

TEST_F(BridgeFixture, OpenPageAcceptsOnlyPageNames) {
    ready();
    send(QStringLiteral("openPage"), {{"page", "dictionary"}});
    EXPECT_EQ(router.page(), MainPage::dictionary);
    send(QStringLiteral("openPage"), {{"page", "foo"}});
    send(QStringLiteral("openPage"), {{"page", 2}});
    send(QStringLiteral("openPage"));
    EXPECT_EQ(router.page(), MainPage::dictionary);
    tick();
    EXPECT_EQ(page.last(QStringLiteral("nav")), QJsonObject({{"panel", "dictionary"}}));
}

TEST_F(BridgeFixture, CheckUpdateRunsTheManualCheck) {
    int checks = 0;
    MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, actions.actions(), {}};
    deps.services.checkForUpdates = [&] { ++checks; };
    WebBridge other(deps);
    other.receive(cmd(QStringLiteral("checkUpdate")));
    EXPECT_EQ(checks, 1);
}

// ---- settings --------------------------------------------------------------

struct PrefRow {
    const char* name;
    const char* key;
    QJsonValue value;
    const char* storedKey;
    QJsonValue stored; // Undefined: nothing stored
};

TEST_F(BridgeFixture, SetPrefConversions) {
    const PrefRow rows[] = {
        {"orb style in range", "orbStyle", 3, "orbStyle", 3},
        {"orb style truncated", "orbStyle", 4.9, "orbStyle", 4},
        {"orb style 11 ignored", "orbStyle", 11, "orbStyle", QJsonValue::Undefined},
        {"orb style 0 ignored", "orbStyle", 0, "orbStyle", QJsonValue::Undefined},
        {"orb style -1 ignored", "orbStyle", -1, "orbStyle", QJsonValue::Undefined},
        {"orb style as text ignored", "orbStyle", "3", "orbStyle", QJsonValue::Undefined},
        {"orb style beyond 64 bits ignored", "orbStyle", 1e30, "orbStyle", QJsonValue::Undefined},
        {"tone 3", "tone", 3, "toneLevel", 3},
        {"tone 7 ignored", "tone", 7, "toneLevel", QJsonValue::Undefined},
        {"mode", "mode", "commit", "mode", "commit"},
        {"unknown mode ignored", "mode", "shout", "mode", QJsonValue::Undefined},
        {"translate target", "translateTarget", "日本語", "translateTarget", "日本語"},
        {"empty translate target ignored", "translateTarget", "", "translateTarget", QJsonValue::Undefined},
        {"microphone", "micDevice", "alsa_input.usb", "micDeviceUID", "alsa_input.usb"},
        {"language", "appLanguage", "en", "appLanguage", "en"},
        {"unknown language ignored", "appLanguage", "fr", "appLanguage", QJsonValue::Undefined},
        {"clean speech off", "cleanSpeech", false, "skipPolish", true},
        {"written tone on", "writtenTone", true, "toneLevel", 3},
        {"written tone from integer 1", "writtenTone", 1, "toneLevel", 3},
        {"written tone from integer 0 is off", "writtenTone", 0, "toneLevel", 2},
        {"written tone from integer 2 is refused", "writtenTone", 2, "toneLevel", QJsonValue::Undefined},
        {"written tone from text is refused", "writtenTone", "true", "toneLevel", QJsonValue::Undefined},
        {"save history from null is refused", "saveHistory", QJsonValue::Null, "saveHistory", QJsonValue::Undefined},
        {"clean speech without a value is refused", "cleanSpeech", QJsonValue::Undefined, "skipPolish", QJsonValue::Undefined},
        {"cloud polish from text is refused", "cloudPolish", "false", "cloudPolishUserDisabled", QJsonValue::Undefined},
        {"microphone id of 1024 characters", "micDevice", QString(1024, QLatin1Char('m')), "micDeviceUID",
         QString(1024, QLatin1Char('m'))},
        {"microphone id of 9 MiB is refused", "micDevice", QString(9 << 20, QLatin1Char('m')), "micDeviceUID",
         QJsonValue::Undefined},
        {"translate target beyond 1024 characters is refused", "translateTarget", QString(1025, QLatin1Char('t')),
         "translateTarget", QJsonValue::Undefined},
        {"auto mode", "autoMode", true, "autoMode", true},
        {"learning suggest reads auto", "learnWords", "suggest", "learnWords", "auto"},
        {"learning off", "learnWords", "off", "learnWords", "off"},
        {"learning unknown ignored", "learnWords", "always", "learnWords", QJsonValue::Undefined},
        {"built-in lexicon", "builtinLexicon", 0, "builtinLexicon", false},
        {"save history", "saveHistory", false, "saveHistory", false},
        {"onboarding done", "onboardingDone", true, "onboardingDone", true},
        {"local polish with 16 GiB", "localPolish", true, "localPolish", true},
        {"cloud polish off", "cloudPolish", false, "cloudPolishUserDisabled", true},
        {"cloud model ignored", "cloudModel", "strong", "cloudModel", QJsonValue::Undefined},
        {"cloud polish model ignored", "cloudPolishModel", "strong", "cloudPolishModel", QJsonValue::Undefined},
        {"unknown key ignored", "toneLevel", 5, "toneLevel", QJsonValue::Undefined},
    };
    for (const PrefRow& row : rows) {
        home.preferences().remove(QLatin1String(row.storedKey));
        send(QStringLiteral("setPref"), {{"key", row.key}, {"value", row.value}});
        EXPECT_EQ(pref(QLatin1String(row.storedKey)), row.stored) << row.name;
    }
}

TEST_F(BridgeFixture, CleanSpeechOnAlsoChoosesTheCleanMode) {
    Settings::setMode(PolishMode::commit);
    send(QStringLiteral("setPref"), {{"key", "cleanSpeech"}, {"value", true}});
    EXPECT_EQ(pref(Settings::Key::skipPolish), QJsonValue(false));
    EXPECT_EQ(Settings::mode(), PolishMode::clean);
    EXPECT_TRUE(page.last(QStringLiteral("prefs")).value("cleanSpeech").toBool());
}

TEST_F(BridgeFixture, LocalPolishNeedsSixteenGibibytes) {
    system.memory = 8ull << 30;
    ready();
    send(QStringLiteral("setPref"), {{"key", "localPolish"}, {"value", true}});
    EXPECT_EQ(pref(Settings::Key::localPolish), QJsonValue(QJsonValue::Undefined));
    // The page showed the switch on; it hears that the setting stayed off.
    EXPECT_EQ(page.last(QStringLiteral("config")).value("localPolish"), false);
}

// The page shows its own edit at once; the snapshot that follows says what was
// kept, even when that is what was sent before.
TEST_F(BridgeFixture, TheDictionaryPageShowsWhatTheFileHolds) {
    dictionary.replaceAll({QStringLiteral("GitHub"), QStringLiteral("Zelk")});
    ready();
    send(QStringLiteral("dictSet"), {{"terms", QJsonArray{"GitHub", "Zelk", "github", " Zelk "}}});
    ASSERT_EQ(page.count(QStringLiteral("dict")), 1);
    EXPECT_EQ(page.last(QStringLiteral("dict")).value("terms").toArray(), QJsonArray({"GitHub", "Zelk"}));
    EXPECT_EQ(PersonalDictionary::readTerms(dictionary.path()), QStringList({"GitHub", "Zelk"}));
}

struct TermsRow {
    const char* name;
    QJsonArray terms;
    bool kept;
};

// A dictionary the page hands over is kept only when the next start can read it back.
TEST_F(BridgeFixture, DictSetStaysWithinWhatTheDictionaryFileTakes) {
    QJsonArray many;
    for (int i = 0; i <= BridgeLimits::terms; ++i)
        many.append(QStringLiteral("term%1").arg(i));
    QJsonArray large; // about 16.8 MB of JSON in terms of the longest length allowed
    const QString longTerm(BridgeLimits::termChars - 6, QChar(u'\u0001'));
    for (int i = 0; i < BridgeLimits::terms; ++i)
        large.append(longTerm + QString::number(100000 + i));
    const TermsRow rows[] = {
        {"a term of 200 characters", {QString(200, QLatin1Char('a'))}, true},
        {"a term of 201 characters", {QString(201, QLatin1Char('a'))}, false},
        {"a term of 9 MiB", {QString(9 << 20, QLatin1Char('a'))}, false},
        {"more terms than the limit", many, false},
        {"a list whose file would be too large", large, false},
    };
    for (const TermsRow& row : rows) {
        dictionary.replaceAll({QStringLiteral("Before")});
        send(QStringLiteral("dictSet"), {{"terms", row.terms}});
        EXPECT_EQ(dictionary.terms() != QStringList{"Before"}, row.kept) << row.name;
        const auto stored = PersonalDictionary::readTerms(dictionary.path());
        ASSERT_TRUE(stored) << row.name << ": the file stays readable";
        EXPECT_EQ(*stored, dictionary.terms()) << row.name;
    }
}

TEST_F(BridgeFixture, CrystalDarkChangesTheRouterAndTheSetting) {
    send(QStringLiteral("setPref"), {{"key", "crystalDark"}, {"value", true}});
    EXPECT_TRUE(router.crystalDark());
    EXPECT_TRUE(Settings::crystalDark());
    EXPECT_TRUE(page.last(QStringLiteral("prefs")).value("crystalDark").toBool());
}

struct HotkeyRow {
    const char* name;
    const char* key;
    QJsonValue value;
    int toggle, ask;
    int changes;
};

TEST_F(BridgeFixture, HotkeysSwapWhenTheyWouldCollide) {
    const HotkeyRow rows[] = {
        {"dictation to F5", "toggleKey", 96, 96, 99, 1},
        {"dictation onto the rewrite key swaps", "toggleKey", 99, 99, 120, 1},
        {"rewrite onto the dictation key swaps", "askKey", 120, 99, 120, 1},
        {"rewrite to right Alt", "askKey", 61, 120, 61, 1},
        {"a code outside the table", "toggleKey", 0, 120, 99, 0},
        {"Escape is not offered", "askKey", 53, 120, 99, 0},
        {"code as text", "toggleKey", "96", 120, 99, 0},
    };
    for (const HotkeyRow& row : rows) {
        home.preferences().remove(Settings::Key::toggleKey);
        home.preferences().remove(Settings::Key::askKey);
        actions.calls.clear();
        send(QStringLiteral("setPref"), {{"key", row.key}, {"value", row.value}});
        EXPECT_EQ(Settings::toggleKey(), row.toggle) << row.name;
        EXPECT_EQ(Settings::askKey(), row.ask) << row.name;
        EXPECT_EQ(actions.calls.count(QStringLiteral("hotkeyChanged")), row.changes) << row.name;
    }
    send(QStringLiteral("setPref"), {{"key", "toggleKey"}, {"value", 99}});
    EXPECT_EQ(page.last(QStringLiteral("prefs")).value("hotkeyTalk").toString(), QStringLiteral("F3"));
    EXPECT_EQ(page.last(QStringLiteral("prefs")).value("hotkeyAsk").toString(), QStringLiteral("F2"));
}

// ---- snapshots -------------------------------------------------------------

struct StreakRow {
    const char* name;
    QList<int> daysAgo;
    int streak;
    int activeDays;
};

TEST(WebBridgeStats, StreakAndActiveDays) {
    const StreakRow rows[] = {
        {"nothing yet", {}, 0, 0},
        {"today only", {0}, 1, 1},
        {"three days up to today", {0, 1, 2}, 3, 3},
        {"three days up to yesterday", {1, 2, 3}, 3, 3},
        {"a gap ends the run", {0, 1, 3, 4}, 2, 4},
        {"nothing since the day before yesterday", {2, 3}, 0, 2},
        {"older than 112 days are not counted", {0, 112, 200}, 1, 1},
    };
    for (const StreakRow& row : rows) {
        test::TestHome home;
        VirtualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0))};
        AppState state;
        HistoryStore history{home.path() + QStringLiteral("/history.db"), clock};
        NotesStore notes{home.path() + QStringLiteral("/notes.db"), clock};
        PersonalDictionary dictionary{home.path() + QStringLiteral("/dictionary.json")};
        WordSuggestionStore suggestions{home.path() + QStringLiteral("/ws.json"), &clock};
        MainRouter router;
        MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, {}, {}};
        deps.services.clock = &clock;
        const QDate today = clock.wallNow().toLocalTime().date();
        for (int ago : row.daysAgo) {
            HistoryEntry e;
            e.createdAt = QDateTime(today.addDays(-ago), QTime(9, 30));
            e.mode = QStringLiteral("raw");
            e.delivered = QStringLiteral("字");
            e.duration = 120;
            history.add(e);
        }
        WebBridge bridge(deps);
        const QJsonObject stats = bridge.snapshot(Snapshot::stats);
        EXPECT_EQ(stats.value("streak").toInt(), row.streak) << row.name;
        EXPECT_EQ(stats.value("activeDays").toInt(), row.activeDays) << row.name;
        EXPECT_EQ(stats.value("totalCount").toInt(), row.daysAgo.size()) << row.name;
        EXPECT_EQ(stats.value("totalMinutes").toInt(), row.daysAgo.size() * 2) << row.name;
    }
}

TEST_F(BridgeFixture, ReceiptOfTheLastSession) {
    EXPECT_EQ(bridge->snapshot(Snapshot::receipt), QJsonObject({{"empty", true}}));
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    home.preferences().setValue(Settings::Key::toneLevel, 4);
    addEntry(QStringLiteral("Hello 世界👍🏽"), 0, QStringLiteral("Mousepad"));
    const QJsonObject r = bridge->snapshot(Snapshot::receipt);
    EXPECT_EQ(r.value("text").toString(), QStringLiteral("Hello 世界👍🏽"));
    EXPECT_EQ(r.value("app").toString(), QStringLiteral("Mousepad"));
    EXPECT_EQ(r.value("time").toString(), QStringLiteral("12:00"));
    EXPECT_EQ(r.value("chars").toInt(), 9);
    EXPECT_EQ(r.value("mode").toString(), label(PolishMode::clean));
    EXPECT_EQ(r.value("tone").toString(), QStringLiteral("Formal"));
    home.preferences().setValue(Settings::Key::toneLevel, 2);
    EXPECT_EQ(bridge->snapshot(Snapshot::receipt).value("tone").toString(), QString());
}

TEST_F(BridgeFixture, StateSnapshotPerPhase) {
    const QDateTime started = QDateTime::fromMSecsSinceEpoch(1'700'000'000'500);
    state.setAudioLevel(0.5f);
    state.setSession(SessionState::recording(started));
    EXPECT_EQ(bridge->snapshot(Snapshot::state),
              QJsonObject({{"level", 0.5}, {"phase", "recording"}, {"startedAt", 1'700'000'000.5}}));
    state.setSession(SessionState::refining(RefineStage::transcribing));
    EXPECT_EQ(bridge->snapshot(Snapshot::state).value("message").toString(), QStringLiteral("识别中"));
    state.setSession(SessionState::refining(RefineStage::writing));
    EXPECT_EQ(bridge->snapshot(Snapshot::state).value("message").toString(), QStringLiteral("写入中"));
    state.setSession(SessionState::done(QStringLiteral("已粘贴")));
    EXPECT_EQ(bridge->snapshot(Snapshot::state), QJsonObject({{"level", 0.5}, {"phase", "done"}, {"message", "已粘贴"}}));
    state.setSession(SessionState::error(QStringLiteral("麦克风不可用")));
    EXPECT_EQ(bridge->snapshot(Snapshot::state).value("phase").toString(), QStringLiteral("error"));
    state.setCaption({QStringLiteral("你好"), QStringLiteral("世")});
    EXPECT_EQ(bridge->snapshot(Snapshot::caption), QJsonObject({{"committed", "你好"}, {"pending", "世"}}));
}

TEST_F(BridgeFixture, ConfigDefaultsAndLists) {
    const QJsonObject c = bridge->snapshot(Snapshot::config);
    EXPECT_EQ(c.value("mode").toString(), QStringLiteral("clean"));
    EXPECT_EQ(c.value("tone").toInt(), 2);
    EXPECT_EQ(c.value("translateTarget").toString(), QStringLiteral("English"));
    EXPECT_EQ(c.value("appLanguage").toString(), QStringLiteral("auto"));
    EXPECT_EQ(c.value("appVersion").toString(), QStringLiteral("1.2.3"));
    EXPECT_EQ(c.value("toggleKey").toInt(), 120);
    EXPECT_EQ(c.value("askKey").toInt(), 99);
    EXPECT_EQ(c.value("hotkeys").toArray().size(), 16);
    EXPECT_EQ(c.value("modes").toArray().size(), 9);
    EXPECT_EQ(c.value("modes").toArray().last().toObject().value("value").toString(), QStringLiteral("ask"));
    EXPECT_EQ(c.value("tones").toArray().size(), 6);
    EXPECT_EQ(c.value("orbStyle").toInt(), 1);
    EXPECT_EQ(c.value("cloudPolish").toObject(), QJsonObject({{"visible", false}}));
    EXPECT_EQ(c.value("localProgress").toInt(), -1);
    EXPECT_EQ(c.value("learnWords").toString(), QStringLiteral("auto"));
    home.preferences().setValue(Settings::Key::toneLevel, 9);
    home.preferences().setValue(Settings::Key::orbStyle, 12);
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("tone").toInt(), 2);
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("orbStyle").toInt(), 1);
    EXPECT_EQ(bridge->snapshot(Snapshot::prefs).value("orbStyle").toInt(), 1);
}

TEST_F(BridgeFixture, DictionarySnapshotListsLearnedNewestFirst) {
    dictionary.replaceAll({QStringLiteral("Zelk"), QStringLiteral("GitHub")});
    const QJsonObject d = bridge->snapshot(Snapshot::dict);
    EXPECT_EQ(d.value("terms").toArray(), QJsonArray::fromStringList(dictionary.terms()));
    EXPECT_TRUE(d.value("suggestions").toArray().isEmpty());
    EXPECT_TRUE(d.value("learned").toArray().isEmpty());
}

TEST_F(BridgeFixture, EnteringSettingsListsMicrophonesOffTheMainThread) {
    QThread* listedOn = nullptr;
    micLister = [&] {
        listedOn = QThread::currentThread();
        return QList<MicDevices::Device>{{1, QStringLiteral("usb-mic"), QStringLiteral("USB Mic"), false},
                                         {2, QStringLiteral("bluez"), QStringLiteral("Headset"), true}};
    };
    ready();
    tick(); // overview: no listing
    EXPECT_TRUE(bridge->inputs().micList.isEmpty());
    router.setPage(MainPage::settings);
    tick();
    ASSERT_TRUE(test::waitUntil([&] { return bridge->inputs().micList.size() == 2; }));
    EXPECT_NE(listedOn, QThread::currentThread());
    tick();
    const QJsonArray mics = page.last(QStringLiteral("config")).value("micDevices").toArray();
    ASSERT_EQ(mics.size(), 2);
    EXPECT_EQ(mics[1].toObject(), QJsonObject({{"uid", "bluez"}, {"name", "Headset"}, {"bluetooth", true}}));
}

// ---- recognition models and start at login ------------------------------

// A catalogue of two small extra models beside the shipped ones: "test-live"
// (streaming) is complete on disk, "test-final" (final pass) is not.
class ModelsBridge : public BridgeFixture {
public:
    QTemporaryDir catalogueDir;
    std::unique_ptr<ASRModelDownloader> downloader;
    std::optional<bool> startAtLogin = false;
    QList<bool> startAtLoginCalls;

    static QJsonObject entry(const char* name, const char* role, const char* kind, QStringList uses) {
        QJsonArray files;
        for (const QString& use : uses)
            files.append(QJsonObject{{"use", use}, {"pattern", use == "tokens" ? "tokens.txt" : use + ".onnx"}});
        return QJsonObject{{"name", name},  {"role", role},
                           {"kind", kind},  {"languages", QJsonArray{"en"}},
                           {"bytes", 1000}, {"source", "http://127.0.0.1:1/models"},
                           {"files", files}};
    }
    static void install(const QString& name) {
        const QString dir = ModelLocator::cacheDir() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (const char* f : {"encoder.onnx", "decoder.onnx", "joiner.onnx", "model.onnx", "tokens.txt"}) {
            QFile file(dir + QLatin1Char('/') + QLatin1String(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
    }

    void configure(MainDeps& deps) override {
        QFile f(catalogueDir.filePath("extra.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(
                    QJsonObject{{"models", QJsonArray{entry("test-live", "streaming", "transducer",
                                                            {"encoder", "decoder", "joiner", "tokens"}),
                                                      entry("test-final", "finalPass", "paraformer", {"model", "tokens"})}}})
                    .toJson());
        f.close();
        qputenv(ModelCatalogue::extraCatalogueEnv, f.fileName().toUtf8());
        install(QStringLiteral("test-live"));

        ModelDownloadConfig config;
        config.makerMirror = QStringLiteral("http://127.0.0.1:1/mirror"); // refused at once
        config.fallback = QStringLiteral("http://127.0.0.1:1/fallback");
        config.availableCapacity = [] { return std::optional<qint64>(qint64(1) << 40); };
        downloader = std::make_unique<ASRModelDownloader>(config, clock);
        deps.services.asrDownloader = downloader.get();
        deps.services.startsAtLogin = [this] { return startAtLogin.value_or(false); };
        deps.services.setStartAtLogin = [this](bool on) {
            startAtLoginCalls << on;
            startAtLogin = on;
            return true;
        };
    }
    void TearDown() override {
        if (downloader)
            test::waitUntil([&] { return !downloader->isBusy(); });
        qunsetenv(ModelCatalogue::extraCatalogueEnv);
    }
    QJsonObject model(const QString& role, const QString& name) {
        for (const QJsonValue& v : bridge->snapshot(Snapshot::config).value("asrModels").toObject().value(role).toArray())
            if (v.toObject().value("name").toString() == name)
                return v.toObject();
        return {};
    }
};

TEST_F(ModelsBridge, ConfigListsTheCataloguePerRole) {
    const QJsonObject live = model("streaming", "test-live");
    EXPECT_EQ(live, QJsonObject({{"name", "test-live"},
                                 {"kind", "transducer"},
                                 {"languages", QJsonArray{"en"}},
                                 {"size", "1 KB"},
                                 {"installed", true},
                                 {"inUse", false},
                                 {"isDefault", false}}));
    EXPECT_EQ(model("finalPass", "test-final").value("installed"), false);
    EXPECT_TRUE(model("finalPass", "test-live").isEmpty()) << "each role lists only its own models";
    const auto defaultLive = ModelCatalogue::installed().defaultEntry(ModelRole::streaming);
    ASSERT_TRUE(defaultLive);
    EXPECT_EQ(model("streaming", defaultLive->name).value("inUse"), true);
    EXPECT_EQ(model("streaming", defaultLive->name).value("isDefault"), true);
}

struct UseCase {
    const char* name;
    QJsonObject body;
    const char* streaming; // the stored choice afterwards; "" for none
    const char* finalPass;
};

class ModelChoice : public ModelsBridge, public ::testing::WithParamInterface<UseCase> {};

TEST_P(ModelChoice, OnlyACompleteCatalogueModelOfTheRoleIsChosen) {
    send(QStringLiteral("asrModelUse"), GetParam().body);
    EXPECT_EQ(Settings::streamingModel().value_or(QString()), QLatin1String(GetParam().streaming));
    EXPECT_EQ(Settings::finalPassModel().value_or(QString()), QLatin1String(GetParam().finalPass));
}

INSTANTIATE_TEST_SUITE_P(
    WebBridge, ModelChoice,
    ::testing::Values(UseCase{"InstalledStreamingModel", {{"role", "streaming"}, {"name", "test-live"}}, "test-live", ""},
                      UseCase{"ModelNotDownloaded", {{"role", "finalPass"}, {"name", "test-final"}}, "", ""},
                      UseCase{"ModelOfTheOtherRole", {{"role", "finalPass"}, {"name", "test-live"}}, "", ""},
                      UseCase{"UnknownModel", {{"role", "streaming"}, {"name", "nope"}}, "", ""},
                      UseCase{"UnknownRole", {{"role", "final"}, {"name", "test-live"}}, "", ""},
                      UseCase{"NameNotAString", {{"role", "streaming"}, {"name", 3}}, "", ""},
                      UseCase{"NoRole", {{"name", "test-live"}}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelsBridge, AChosenModelIsShownInUse) {
    send(QStringLiteral("asrModelUse"), {{"role", "streaming"}, {"name", "test-live"}});
    EXPECT_EQ(model("streaming", "test-live").value("inUse"), true);
    EXPECT_EQ(ModelLocator::entryInUse(ModelRole::streaming)->name, QStringLiteral("test-live"));
}

TEST_F(ModelsBridge, InstallStartsTheDownloaderForThatModelOnly) {
    send(QStringLiteral("asrModelInstall"), {{"name", "test-live"}}); // already complete
    EXPECT_FALSE(downloader->isBusy());
    send(QStringLiteral("asrModelInstall"), {{"name", "nope"}});
    EXPECT_FALSE(downloader->isBusy());
    send(QStringLiteral("asrModelInstall"), {{"name", "test-final"}});
    ASSERT_TRUE(downloader->isBusy());
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("asrInstalling").toArray(), QJsonArray{"test-final"});
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("asrState").toString(), QStringLiteral("downloading"));
    ASSERT_TRUE(test::waitUntil([&] { return !downloader->isBusy(); }));
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("asrState").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(bridge->snapshot(Snapshot::config).value("asrInstalling").toArray().isEmpty());
    // The failure belongs to that model: the page shows it, and its Retry, on the model's own line.
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("asrFailedModel"), QStringLiteral("test-final"));
}

TEST_F(ModelsBridge, AModelInstalledElsewhereShowsAtOnce) {
    auto pushedFinal = [&] {
        for (const QJsonValue& v : page.last(QStringLiteral("config")).value("asrModels").toObject().value("finalPass").toArray())
            if (v.toObject().value("name") == "test-final")
                return v.toObject().value("installed").toBool();
        return false;
    };
    ready();
    install(QStringLiteral("test-final")); // as `zelk models download` in a terminal would
    EXPECT_TRUE(test::waitUntil([&] {
        tick();
        return pushedFinal();
    }));
}

struct LoginCase {
    const char* name;
    QJsonObject body;
    QList<bool> calls;
};

class StartAtLogin : public ModelsBridge, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(StartAtLogin, SwitchesThroughTheApplication) {
    send(QStringLiteral("setStartAtLogin"), GetParam().body);
    EXPECT_EQ(startAtLoginCalls, GetParam().calls);
    EXPECT_EQ(bridge->snapshot(Snapshot::config).value("startAtLogin").toBool(),
              !GetParam().calls.isEmpty() && GetParam().calls.last());
}

INSTANTIATE_TEST_SUITE_P(
    WebBridge, StartAtLogin,
    ::testing::Values(LoginCase{"On", {{"value", true}}, {true}}, LoginCase{"OneMeansOn", {{"value", 1}}, {true}},
                      LoginCase{"TwoIsIgnored", {{"value", 2}}, {}}, LoginCase{"Off", {{"value", false}}, {false}},
                      LoginCase{"TextIsIgnored", {{"value", "yes"}}, {}}, LoginCase{"MissingIsIgnored", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelsBridge, TheSettingsPageSeesStartAtLoginAtOnce) {
    send(QStringLiteral("ready"));
    EXPECT_EQ(page.last(QStringLiteral("init")).value("config").toObject().value("startAtLogin"), false);
    send(QStringLiteral("setStartAtLogin"), {{"value", true}});
    tick();
    EXPECT_EQ(page.last(QStringLiteral("config")).value("startAtLogin"), true);
}

TEST_F(BridgeFixture, WithoutStartAtLoginTheConfigLeavesItOut) {
    EXPECT_FALSE(bridge->snapshot(Snapshot::config).contains("startAtLogin"));
    send(QStringLiteral("setStartAtLogin"), {{"value", true}});
}

} // namespace
