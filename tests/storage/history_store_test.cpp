#include "core/clock.h"
#include "raw_db.h"
#include "storage/history_store.h"
#include "storage_test_support.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelk;
using test::RawDb;
using test::sampleEntry;
using test::ScopedTimeZone;

namespace {

class HistoryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    QString path() const { return dir.filePath(QStringLiteral("Zelk/history.db")); }
    std::unique_ptr<HistoryStore> open() { return std::make_unique<HistoryStore>(path(), clock); }
    HistoryEntry entryNow(const QString& delivered) { return sampleEntry(delivered, clock.wallNow()); }
};

TEST_F(HistoryStoreTest, FreshDatabaseStartsEmptyWithZeroTotals) {
    auto store = open();
    ASSERT_TRUE(store->hasDatabase());
    EXPECT_TRUE(store->recent().isEmpty());
    EXPECT_FALSE(store->lastSession());
    EXPECT_EQ(store->stats(), HistoryStore::Stats{});
    EXPECT_TRUE(store->dailyActivity(112).isEmpty());
    RawDb raw(path());
    EXPECT_EQ(raw.text("SELECT id||','||count||','||chars||','||seconds FROM totals"), "1,0,0,0.0");
    EXPECT_EQ(raw.text("PRAGMA journal_mode"), "wal");
}

TEST_F(HistoryStoreTest, AddRecordsRowTotalsAndReloadsNewestFirst) {
    auto store = open();
    QSignalSpy recentSpy(store.get(), &HistoryStore::recentChanged);
    QSignalSpy lastSpy(store.get(), &HistoryStore::lastSessionChanged);
    HistoryEntry first = entryNow(QStringLiteral("你好世界"));
    first.polishSource = QStringLiteral("  本地润色（qwen）");
    store->add(first);
    clock.advance(seconds(5));
    HistoryEntry second = entryNow(QStringLiteral("second 🙂"));
    second.duration = 0.1;
    store->add(second);

    // lastSession is the entry as given, set before the row exists: no id.
    ASSERT_TRUE(store->lastSession());
    EXPECT_EQ(store->lastSession()->id, 0);
    EXPECT_EQ(store->lastSession()->delivered, second.delivered);
    EXPECT_EQ(lastSpy.count(), 2);
    EXPECT_EQ(recentSpy.count(), 2);

    ASSERT_EQ(store->recent().size(), 2);
    EXPECT_EQ(store->recent()[0].delivered, second.delivered);
    EXPECT_GT(store->recent()[0].id, store->recent()[1].id);
    EXPECT_EQ(store->recent()[1].polishSource, "本地润色");
    EXPECT_EQ(store->recent()[1].createdAt, first.createdAt);

    const auto stats = store->stats();
    EXPECT_EQ(stats.totalCount, 2);
    EXPECT_EQ(stats.totalChars, 4 + 8); // the emoji is one scalar
    EXPECT_DOUBLE_EQ(stats.totalSeconds, 2.5 + 0.1);
    EXPECT_EQ(stats.todayCount, 2);
    EXPECT_EQ(stats.todayChars, 12);

    // Same value again: no notification.
    store->setLastSession(store->lastSession());
    store->reload();
    EXPECT_EQ(lastSpy.count(), 2);
    EXPECT_EQ(recentSpy.count(), 2);

    // A new launch reads it back; lastSession is then the stored newest row.
    store.reset();
    auto reopened = open();
    ASSERT_TRUE(reopened->lastSession());
    EXPECT_EQ(*reopened->lastSession(), reopened->recent()[0]);
    EXPECT_NE(reopened->lastSession()->id, 0);
}

// Each route keeps its own label through the insert and a relaunch's source
// migration; only text no route wrote reads as the cloud.
TEST_F(HistoryStoreTest, PolishSourcesAreStoredAsTheirRoute) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("原文"), QStringLiteral("原文")},
        {QStringLiteral(" 本地润色（qwen）"), QStringLiteral("本地润色")},
        {QStringLiteral("接口润色（qwen2.5:7b）"), QStringLiteral("接口润色")},
        {QStringLiteral("接口润色"), QStringLiteral("接口润色")},
        {QStringLiteral("云润色"), QStringLiteral("云润色")},
        {QStringLiteral("gpt-4o-mini"), QStringLiteral("云润色")},
    };
    auto store = open();
    for (const auto& [given, stored] : cases) {
        HistoryEntry e = entryNow(given);
        e.polishSource = given;
        store->add(e);
        clock.advance(seconds(1));
    }
    store.reset();
    const auto rows = open()->recent();
    ASSERT_EQ(rows.size(), std::size(cases));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto& [given, stored] = cases[std::size(cases) - 1 - i];
        EXPECT_EQ(rows[i].polishSource, stored) << given.toStdString();
    }
}

TEST_F(HistoryStoreTest, PruningAndClearingKeepLifetimeFigures) {
    auto store = open();
    for (int i = 0; i < 501; ++i)
        store->add(entryNow(QStringLiteral("n%1").arg(i % 10)));
    RawDb raw(path());
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM history"), 500);
    EXPECT_EQ(raw.text("SELECT delivered FROM history ORDER BY id LIMIT 1"), "n1"); // the first one went
    EXPECT_EQ(store->recent().size(), HistoryStore::recentLimit);
    const HistoryStore::Stats before{501, 501 * 2, 501, 501 * 2, 501 * 2.5};
    EXPECT_EQ(store->stats(), before);
    const auto activityBefore = store->dailyActivity(112);

    QSignalSpy lastSpy(store.get(), &HistoryStore::lastSessionChanged);
    store->clear();
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM history"), 0);
    EXPECT_TRUE(store->recent().isEmpty());
    EXPECT_FALSE(store->lastSession());
    EXPECT_EQ(lastSpy.count(), 1);
    EXPECT_EQ(store->stats(), before);
    EXPECT_EQ(store->dailyActivity(112), activityBefore);
    EXPECT_EQ(activityBefore.value(clock.wallNow().toLocalTime().date()).count, 501);
}

TEST_F(HistoryStoreTest, ChangedFollowsWritesOnly) {
    auto store = open();
    QSignalSpy changed(store.get(), &HistoryStore::changed);
    store->search(QStringLiteral("x"));
    store->stats();
    store->dailyActivity(112);
    store->reload();
    EXPECT_EQ(changed.count(), 0);
    store->add(entryNow(QStringLiteral("一")));
    EXPECT_GE(changed.count(), 1);
    changed.clear();
    store->clear();
    EXPECT_GE(changed.count(), 1);
}

TEST_F(HistoryStoreTest, TextsComeBackUnchanged) {
    auto store = open();
    QString huge;
    for (int i = 0; i < 200'000; ++i)
        huge += QChar(u'一' + i % 500);
    const QString controls = QString::fromUtf8("tab\there\r\nbell\a esc\x1b[0m ") + QChar(0) + QStringLiteral("after NUL");
    const QString quotes = QStringLiteral("it's \"quoted\"; DROP TABLE history; -- %_\\");
    for (const QString& text : {huge, controls, quotes, QStringLiteral("👩‍👩‍👧 é")}) {
        HistoryEntry e = entryNow(text);
        e.draft = text;
        e.original = text;
        e.appName = text;
        store->add(e);
        ASSERT_FALSE(store->recent().isEmpty());
        HistoryEntry back = store->recent().first();
        EXPECT_NE(back.id, 0);
        back.id = 0;
        EXPECT_EQ(back, e) << text.left(20).toStdString();
    }
    EXPECT_EQ(RawDb(path()).integer("SELECT COUNT(*) FROM history"), 4);
}

struct SearchCase {
    const char* name;
    const char* query;
    std::vector<const char*> expected; // delivered texts, newest first
};

class HistorySearch : public HistoryStoreTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(HistorySearch, MatchesLiterally) {
    auto store = open();
    for (const char* text : {"up 5% today", "up 50 today", "5 percent", "a_b", "axb", "back\\slash", "O'Brien", "say \"hi\"",
                             "Hello World", "hello again", "Éclair", "产品团队开会", "团队建设", "xabc-bcd"})
        store->add(entryNow(QString::fromUtf8(text)));
    HistoryEntry rewrite = entryNow(QStringLiteral("rewritten"));
    rewrite.draft = QStringLiteral("make it formal");
    rewrite.original = QStringLiteral("selected original");
    store->add(rewrite);

    QStringList got;
    for (const auto& e : store->search(QString::fromUtf8(GetParam().query)))
        got.append(e.delivered);
    QStringList expected;
    for (const char* t : GetParam().expected)
        expected.append(QString::fromUtf8(t));
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(History, HistorySearch,
                         ::testing::Values(SearchCase{"percent", "5%", {"up 5% today"}}, SearchCase{"underscore", "a_b", {"a_b"}},
                                           SearchCase{"backslash", "k\\s", {"back\\slash"}},
                                           SearchCase{"singleQuote", "O'B", {"O'Brien"}},
                                           SearchCase{"doubleQuote", "\"hi\"", {"say \"hi\""}},
                                           SearchCase{"asciiCaseInsensitive", " HELLO\n", {"hello again", "Hello World"}},
                                           SearchCase{"draftAndOriginal", "formal", {"rewritten"}},
                                           SearchCase{"original", "selected", {"rewritten"}},
                                           SearchCase{"draftOfEveryEntry", "draft of a", {"axb", "a_b"}},
                                           SearchCase{"onlySpaces", "   ", {}}, SearchCase{"noMatch", "zzz", {}},
                                           // Three characters or more go through the text index, which
                                           // folds more than ASCII case: the result must not.
                                           SearchCase{"indexedChinese", "团队开", {"产品团队开会"}},
                                           SearchCase{"shortChinese", "团队", {"团队建设", "产品团队开会"}},
                                           SearchCase{"onlyAsciiFolds", "éclair", {}}, SearchCase{"trigramsApart", "abcd", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryStoreTest, SearchLimitIsClamped) {
    {
        // Rows beyond the cap, as an older version may have left them.
        open();
        RawDb raw(path());
        raw.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 600) "
            "INSERT INTO history(created_at,mode,app_name,draft,delivered,duration,outcome) "
            "SELECT 1.7e9+i,'clean','app','d','match '||i,1,'pasted' FROM n");
    }
    auto store = open();
    const auto all = store->search(QStringLiteral("match"), 10'000);
    ASSERT_EQ(all.size(), HistoryStore::searchLimit);
    EXPECT_EQ(all.first().delivered, "match 600");
    EXPECT_EQ(store->search(QStringLiteral("match"), 7).size(), 7);
    EXPECT_TRUE(store->search(QStringLiteral("match"), -1).isEmpty());
}

// The index is kept by the database itself: rows written by another program
// (an older Zelk, `zelk history` beside the tray) are found, deleted rows are
// not, and a database from before the index gets one built from its rows.
TEST_F(HistoryStoreTest, SearchIndexFollowsEveryWriter) {
    open(); // the folder and the current layout
    {
        RawDb raw(path());
        raw.exec("DROP TRIGGER history_search_insert");
        raw.exec(
            "INSERT INTO history(created_at,mode,app_name,draft,delivered,duration,outcome) "
            "VALUES(1.7e9,'clean','app','','written while unindexed',1,'pasted')");
    }
    auto store = open();
    EXPECT_EQ(store->search(QStringLiteral("while unindexed")).size(), 1);
    {
        RawDb raw(path());
        raw.exec(
            "INSERT INTO history(created_at,mode,app_name,draft,delivered,duration,outcome) "
            "VALUES(1.7e9,'clean','app','','written elsewhere',1,'pasted')");
        raw.exec("UPDATE history SET delivered = 'renamed row' WHERE delivered = 'written while unindexed'");
    }
    EXPECT_EQ(store->search(QStringLiteral("elsewhere")).size(), 1);
    EXPECT_TRUE(store->search(QStringLiteral("while unindexed")).isEmpty());
    EXPECT_EQ(store->search(QStringLiteral("renamed")).size(), 1);
    store->clear();
    EXPECT_TRUE(store->search(QStringLiteral("elsewhere")).isEmpty());
    // The index agrees with the rows after all of it.
    RawDb(path()).exec("INSERT INTO history_search(history_search, rank) VALUES('integrity-check', 1)");
}

struct PageCase {
    const char* name;
    const char* query;
};

class HistoryPages : public HistoryStoreTest, public ::testing::WithParamInterface<PageCase> {};

// Paging newest first hands out every matching entry once, in order, and says
// when no more follow; entries added meanwhile do not shift the pages.
TEST_P(HistoryPages, PagesCoverEveryMatchOnce) {
    auto store = open();
    QList<qint64> expected;
    for (int i = 0; i < 130; ++i) {
        store->add(entryNow(i % 3 ? QStringLiteral("会议 match %1").arg(i) : QStringLiteral("other %1").arg(i)));
        if (i % 3 || QString::fromUtf8(GetParam().query).isEmpty())
            expected.prepend(store->recent().first().id);
    }
    QList<qint64> seen;
    qint64 before = 0;
    for (int pages = 0;; ++pages) {
        ASSERT_LT(pages, 10);
        const HistoryStore::Page page = store->searchPage(QString::fromUtf8(GetParam().query), before, 40);
        for (const HistoryEntry& e : page.entries)
            seen.append(e.id);
        if (!page.more)
            break;
        ASSERT_EQ(page.entries.size(), 40);
        before = page.entries.last().id;
        if (pages == 0)
            store->add(entryNow(QStringLiteral("会议 match late")));
    }
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(History, HistoryPages,
                         ::testing::Values(PageCase{"everything", ""}, PageCase{"shortQuery", "会议"},
                                           PageCase{"indexedQuery", "match"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Day boundaries are local: 23:30 and 00:10 the next morning are two days,
// whichever way the zone lies from UTC.
class HistoryDays : public HistoryStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HistoryDays, LocalMidnightSeparatesDays) {
    ScopedTimeZone zone(GetParam());
    const QDate day(2026, 3, 9);
    const QDateTime lateEvening(day, QTime(23, 30), Qt::LocalTime);
    const QDateTime earlyMorning(day.addDays(1), QTime(0, 10), Qt::LocalTime);
    clock.advance(secondsF(lateEvening.toSecsSinceEpoch() - clock.wallNow().toSecsSinceEpoch()));
    auto store = open();
    store->add(sampleEntry(QStringLiteral("abc"), lateEvening));
    store->add(sampleEntry(QStringLiteral("de"), earlyMorning));
    store->add(sampleEntry(QStringLiteral("fghi"), earlyMorning.addSecs(3600)));

    // "Now" is still the evening: the morning rows lie ahead and still count as today or later.
    auto activity = store->dailyActivity(112);
    ASSERT_EQ(activity.size(), 2);
    EXPECT_EQ(activity[day], (HistoryStore::DayActivity{day.startOfDay(), 3, 1}));
    EXPECT_EQ(activity[day.addDays(1)], (HistoryStore::DayActivity{day.addDays(1).startOfDay(), 6, 2}));

    clock.advance(seconds(3600)); // 00:30 the next day
    const auto stats = store->stats();
    EXPECT_EQ(stats.todayCount, 2);
    EXPECT_EQ(stats.todayChars, 6);
    EXPECT_EQ(stats.totalCount, 3);

    // The window counts whole local days back from today.
    clock.advance(seconds(86'400) * 110);
    EXPECT_EQ(store->dailyActivity(112).size(), 2);
    clock.advance(seconds(86'400));
    EXPECT_EQ(store->dailyActivity(112).keys(), QList<QDate>{day.addDays(1)});
    EXPECT_TRUE(store->dailyActivity(0).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(History, HistoryDays,
                         ::testing::Values("UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Kolkata"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

TEST(HistoryBackupPath, AddsCounterWhenNameIsTaken) {
    ScopedTimeZone zone("Asia/Shanghai");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("history.db"));
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QString base = db + QStringLiteral(".bak-20260102-110405");
    EXPECT_EQ(HistoryStore::backupPath(db, now), base);
    for (const QString& taken : {base, base + "-1"}) {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(HistoryStore::backupPath(db, now), base + "-2");
}

} // namespace
