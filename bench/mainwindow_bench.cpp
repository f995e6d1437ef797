// links: zelk_mainwindow
// What the main window's bridge costs: a push after each kind of change, and
// nothing at all while nothing changes. Fixture: 60 recent dictations, 200
// notes and 200 dictionary terms, so the snapshots have real work.
#include "core/clock.h"
#include "core/preference_store.h"
#include "core/settings.h"
#include "fakes/fake_web_page.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zelk;

namespace {

struct Fixture {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath(QStringLiteral("preferences.json"))};
    VirtualClock clock{QDateTime(QDate(2026, 6, 30), QTime(18, 0))};
    AppState state;
    HistoryStore history{dir.filePath(QStringLiteral("history.db")), clock};
    NotesStore notes{dir.filePath(QStringLiteral("notes.db")), clock};
    PersonalDictionary dictionary{dir.filePath(QStringLiteral("dictionary.json"))};
    WordSuggestionStore suggestions{dir.filePath(QStringLiteral("ws.json")), &clock};
    MainRouter router;
    test::FakeWebPage page;
    std::unique_ptr<WebBridge> bridge;

    Fixture() {
        Settings::setDefaults(&prefs);
        for (int i = 0; i < 60; ++i)
            history.add(entry(i));
        QStringList terms;
        for (int i = 0; i < 200; ++i) {
            notes.add(i % 2 ? NoteKind::task : NoteKind::note, QStringLiteral("记一下第%1件事").arg(i));
            terms << QStringLiteral("Term%1").arg(i);
        }
        dictionary.replaceAll(terms);
        MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, {}, {}};
        deps.services.clock = &clock;
        bridge = std::make_unique<WebBridge>(deps);
        bridge->attach(&page);
        bridge->receive(QJsonObject{{"cmd", "ready"}});
        settle();
        page.clear();
    }
    ~Fixture() { Settings::setDefaults(nullptr); }

    HistoryEntry entry(int i) const {
        HistoryEntry e;
        e.createdAt = clock.wallNow().addSecs(-3600 * i);
        e.mode = QStringLiteral("clean");
        e.appName = QStringLiteral("Kate");
        e.draft = e.delivered = QStringLiteral("第%1次口述：明天下午三点和产品团队开会，讨论新版本的发布计划").arg(i);
        e.duration = 4;
        return e;
    }
    // One push interval passes and the queued push goes out.
    void settle() {
        clock.advance(WebBridge::pushInterval);
        QCoreApplication::processEvents();
    }
};

void BM_IdleSendsNothing(benchmark::State& st) {
    Fixture f;
    for (auto _ : st)
        f.settle();
    if (!f.page.scripts.isEmpty())
        st.SkipWithError("an idle window sent something");
    st.SetLabel("no change, no snapshot built, no timer but midnight's");
}
BENCHMARK(BM_IdleSendsNothing)->Unit(benchmark::kMicrosecond);

// The audio level while recording: the state snapshot only.
void BM_PushAfterTheLevelChanged(benchmark::State& st) {
    Fixture f;
    float level = 0;
    for (auto _ : st) {
        f.state.setAudioLevel(level = level > 0.5f ? 0.1f : level + 0.01f);
        f.settle();
    }
}
BENCHMARK(BM_PushAfterTheLevelChanged)->Unit(benchmark::kMicrosecond);

// A finished dictation: history, figures, activity map and receipt.
void BM_PushAfterADictation(benchmark::State& st) {
    Fixture f;
    int i = 0;
    for (auto _ : st) {
        f.history.add(f.entry(i++ % 60));
        f.settle();
    }
}
BENCHMARK(BM_PushAfterADictation)->Unit(benchmark::kMicrosecond);

// A setting: every snapshot is rebuilt (texts follow the language), the changed ones sent.
void BM_PushAfterASetting(benchmark::State& st) {
    Fixture f;
    int style = 1;
    for (auto _ : st) {
        f.prefs.setValue(Settings::Key::orbStyle, style = style % 10 + 1);
        f.settle();
    }
}
BENCHMARK(BM_PushAfterASetting)->Unit(benchmark::kMicrosecond);

// Where a push's time goes, one snapshot at a time.
void BM_Snapshot(benchmark::State& st, Snapshot which) {
    Fixture f;
    for (auto _ : st)
        benchmark::DoNotOptimize(f.bridge->snapshot(which));
}
BENCHMARK_CAPTURE(BM_Snapshot, state, Snapshot::state)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, receipt, Snapshot::receipt)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, stats, Snapshot::stats)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, prefs, Snapshot::prefs)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, history, Snapshot::history)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, notes, Snapshot::notes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, dict, Snapshot::dict)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Snapshot, config, Snapshot::config)->Unit(benchmark::kMicrosecond);

} // namespace
