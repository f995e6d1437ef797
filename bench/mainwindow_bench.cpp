// links: zelk_mainwindow
// The main window's 100 ms tick: with nothing changed it must send nothing and
// stay far below the tick itself. Fixture: 60 recent dictations, 200 notes and
// 200 dictionary terms, so the slow snapshots have real work.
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
        for (int i = 0; i < 60; ++i) {
            HistoryEntry e;
            e.createdAt = clock.wallNow().addSecs(-3600 * i);
            e.mode = QStringLiteral("clean");
            e.appName = QStringLiteral("Kate");
            e.draft = e.delivered = QStringLiteral("第%1次口述：明天下午三点和产品团队开会，讨论新版本的发布计划").arg(i);
            e.duration = 4;
            history.add(e);
        }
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
        for (int i = 0; i < 10; ++i)
            bridge->pushDiffs(); // everything sent once
        page.clear();
    }
    ~Fixture() { Settings::setDefaults(nullptr); }
};

void BM_TickWithNothingChanged(benchmark::State& st) {
    Fixture f;
    for (auto _ : st)
        f.bridge->pushDiffs();
    if (!f.page.scripts.isEmpty())
        st.SkipWithError("an unchanged tick sent something");
    st.SetLabel("every fifth tick checks history, notes, dictionary and settings; settings rebuilt every 2 s");
}
BENCHMARK(BM_TickWithNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_TickAfterTheLevelChanged(benchmark::State& st) {
    Fixture f;
    float level = 0;
    for (auto _ : st) {
        f.state.setAudioLevel(level = level > 0.5f ? 0.1f : level + 0.01f);
        f.bridge->pushDiffs();
    }
}
BENCHMARK(BM_TickAfterTheLevelChanged)->Unit(benchmark::kMicrosecond);

// Where a tick's time goes, one snapshot at a time.
template <QJsonObject (WebBridge::*Builder)() const>
void BM_Snapshot(benchmark::State& st) {
    Fixture f;
    for (auto _ : st)
        benchmark::DoNotOptimize(((*f.bridge).*Builder)());
}
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::stateData)->Name("BM_Snapshot/state")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::receiptData)->Name("BM_Snapshot/receipt")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::statsData)->Name("BM_Snapshot/stats")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::prefsData)->Name("BM_Snapshot/prefs")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::historyData)->Name("BM_Snapshot/history")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::notesData)->Name("BM_Snapshot/notes")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::dictData)->Name("BM_Snapshot/dict")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Snapshot, &WebBridge::configData)->Name("BM_Snapshot/config")->Unit(benchmark::kMicrosecond);

} // namespace
