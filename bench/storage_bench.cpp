// links: zelk_storage
#include "core/clock.h"
#include "storage/history_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <limits>

using namespace zelk;

namespace {

constexpr int lifetimeSessions = 100'000;
const QDateTime benchNow(QDate(2026, 6, 30), QTime(18, 0), Qt::UTC);

// A history of 100 000 sessions spread over the past year, written in the
// first layout (no totals): opening it seeds the lifetime figures from the
// rows, and the first add prunes the table to its 500 newest rows.
struct Fixture {
    QTemporaryDir dir;
    VirtualClock clock{benchNow};
    std::unique_ptr<HistoryStore> store;

    Fixture() {
        const QString path = dir.filePath(QStringLiteral("history.db"));
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE history(id INTEGER PRIMARY KEY AUTOINCREMENT, created_at REAL NOT NULL, "
                     "mode TEXT NOT NULL, app_name TEXT NOT NULL, draft TEXT NOT NULL, delivered TEXT NOT NULL, "
                     "duration REAL NOT NULL, outcome TEXT NOT NULL)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO history(created_at,mode,app_name,draft,delivered,duration,outcome) "
                           "VALUES(?1,'clean','Kate',?2,?2,4.2,'pasted')",
                           -1, &insert, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const double end = double(benchNow.toSecsSinceEpoch());
        const double span = 365.0 * 86'400;
        for (int i = 0; i < lifetimeSessions; ++i) {
            const QByteArray text =
                QStringLiteral("第%1次口述：明天下午三点和产品团队开会，讨论新版本的发布计划").arg(i).toUtf8();
            sqlite3_bind_double(insert, 1, end - span + span * i / lifetimeSessions);
            sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(db);

        store = std::make_unique<HistoryStore>(path, clock);
        store->add(entry(-1));
    }

    HistoryEntry entry(int i) const {
        HistoryEntry e;
        e.createdAt = clock.wallNow();
        e.mode = QStringLiteral("clean");
        e.appName = QStringLiteral("Kate");
        e.draft = QStringLiteral("新的一条口述 %1").arg(i);
        e.delivered = e.draft;
        e.duration = 3.0;
        e.outcome = QStringLiteral("pasted");
        e.polishSource = QStringLiteral("原文");
        return e;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_HistoryAddToFullTable(benchmark::State& state) {
    auto& f = fixture();
    int i = 0;
    for (auto _ : state)
        f.store->add(f.entry(i++));
    state.counters["rows"] = double(f.store->search(QStringLiteral("口述"), 10'000).size());
}
BENCHMARK(BM_HistoryAddToFullTable)->Unit(benchmark::kMillisecond);

void BM_HistorySearch(benchmark::State& state) {
    auto& f = fixture();
    const QString query = state.range(0) ? QStringLiteral("口述") : QStringLiteral("没有这句话");
    qsizetype found = 0;
    for (auto _ : state)
        found = f.store->search(query, 200).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_HistorySearch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_HistoryStats(benchmark::State& state) {
    auto& f = fixture();
    HistoryStore::Stats stats;
    for (auto _ : state)
        benchmark::DoNotOptimize(stats = f.store->stats());
    state.counters["totalCount"] = double(stats.totalCount);
}
BENCHMARK(BM_HistoryStats)->Unit(benchmark::kMillisecond);

void BM_HistoryYearOfActivity(benchmark::State& state) {
    auto& f = fixture();
    qsizetype days = 0;
    for (auto _ : state)
        days = f.store->dailyActivity(365).size();
    state.counters["days"] = double(days);
}
BENCHMARK(BM_HistoryYearOfActivity)->Unit(benchmark::kMillisecond);

// A history of 10 000 rows (more than the table keeps, as a longer retention
// would leave it): varied sentences of 20–80 words, written without the search
// index, which the store builds when it first opens the file.
constexpr int searchRows = 10'000;

QString writeSearchHistory(const QString& path) {
    static const QStringList words =
        QStringLiteral(
            "明天 下午 三点 和 产品 团队 开会 讨论 新版本 的 发布 计划 我们 需要 准备 一份 报告 关于 用户 "
            "反馈 以及 下一步 工作 安排 meeting release plan budget Zelk")
            .split(QLatin1Char(' '));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE history(id INTEGER PRIMARY KEY AUTOINCREMENT, created_at REAL NOT NULL, "
                 "mode TEXT NOT NULL, app_name TEXT NOT NULL, draft TEXT NOT NULL, delivered TEXT NOT NULL, "
                 "duration REAL NOT NULL, outcome TEXT NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO history(created_at,mode,app_name,draft,delivered,duration,outcome) "
                       "VALUES(?1,'clean','Kate',?2,?2,4.2,'pasted')",
                       -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    quint32 seed = 1;
    auto next = [&seed](quint32 n) {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < searchRows; ++i) {
        QString text;
        for (quint32 w = 20 + next(61); w > 0; --w)
            text += words[next(quint32(words.size()))];
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_double(insert, 1, double(benchNow.toSecsSinceEpoch() - searchRows + i));
        sqlite3_bind_text(insert, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return path;
}

struct SearchFixture {
    QTemporaryDir dir;
    VirtualClock clock{benchNow};
    QString pristine = writeSearchHistory(dir.filePath(QStringLiteral("pristine.db")));
    std::unique_ptr<HistoryStore> store;
    sqlite3* raw = nullptr;

    SearchFixture() {
        const QString path = dir.filePath(QStringLiteral("history.db"));
        QFile::copy(pristine, path);
        store = std::make_unique<HistoryStore>(path, clock);
        sqlite3_open(path.toUtf8().constData(), &raw);
    }
    ~SearchFixture() { sqlite3_close(raw); }
};

SearchFixture& searchFixture() {
    static SearchFixture f;
    return f;
}

struct SearchQuery {
    const char* name;
    const char* text;
};

// Rare and common, long enough for the index (three characters or more) and shorter.
const SearchQuery searchQueries[] = {
    {"absent", "没有这句话"}, {"rare", "报告关于用户反馈"}, {"common", "产品团队"},
    {"shortAbsent", "梦"},    {"shortCommon", "团队"},      {"empty", ""},
};

// A page of 50 as the main window asks for it, and the next page after it.
void BM_HistorySearchPage10k(benchmark::State& state, const char* query) {
    auto& f = searchFixture();
    const QString q = QString::fromUtf8(query);
    HistoryStore::Page page;
    for (auto _ : state) {
        page = f.store->searchPage(q);
        if (page.more)
            benchmark::DoNotOptimize(f.store->searchPage(q, page.entries.last().id));
    }
    state.counters["found"] = double(page.entries.size());
}

// The same pages by scanning the rows with LIKE, as the store searched before
// it had the index.
void BM_HistoryLikeScan10k(benchmark::State& state, const char* query) {
    auto& f = searchFixture();
    const QByteArray pattern =
        (QLatin1Char('%') + HistoryStore::escapeLike(QString::fromUtf8(query)) + QLatin1Char('%')).toUtf8();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(f.raw,
                       "SELECT id,created_at,mode,app_name,draft,delivered,duration,outcome,polish_source,original FROM history "
                       "WHERE (delivered LIKE ?1 ESCAPE '\\' OR draft LIKE ?1 ESCAPE '\\' OR original LIKE ?1 ESCAPE '\\') "
                       "AND id < ?2 ORDER BY id DESC LIMIT 51",
                       -1, &select, nullptr);
    int found = 0;
    for (auto _ : state) {
        sqlite3_int64 before = std::numeric_limits<sqlite3_int64>::max();
        for (int pageNo = 0; pageNo < 2; ++pageNo) {
            sqlite3_bind_text(select, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(select, 2, before);
            found = 0;
            while (sqlite3_step(select) == SQLITE_ROW) {
                before = sqlite3_column_int64(select, 0);
                for (int c = 0; c < 10; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(select, c));
                ++found;
            }
            sqlite3_reset(select);
            if (found <= 50)
                break;
        }
    }
    sqlite3_finalize(select);
    state.counters["found"] = double(std::min(found, 50));
}

// Opening a 10 000-row history that has no index yet builds it (once per file).
void BM_HistoryBuildIndex10k(benchmark::State& state) {
    auto& f = searchFixture();
    const QString path = f.dir.filePath(QStringLiteral("build.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile::copy(f.pristine, path);
        state.ResumeTiming();
        HistoryStore store(path, f.clock);
        benchmark::DoNotOptimize(store.hasDatabase());
    }
}
BENCHMARK(BM_HistoryBuildIndex10k)->Unit(benchmark::kMillisecond)->Iterations(3);

[[maybe_unused]] const bool registered = [] {
    for (const SearchQuery& q : searchQueries) {
        benchmark::RegisterBenchmark((std::string("BM_HistorySearchPage10k/") + q.name).c_str(), BM_HistorySearchPage10k, q.text)
            ->Unit(benchmark::kMillisecond);
        if (*q.text)
            benchmark::RegisterBenchmark((std::string("BM_HistoryLikeScan10k/") + q.name).c_str(), BM_HistoryLikeScan10k, q.text)
                ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
