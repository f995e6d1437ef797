#include "core/clock.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

struct Run {
    int exitCode;
    QString out;
    QString err;
};

Run zelk(const QStringList& args) {
    QProcess process;
    process.start(qEnvironmentVariable("ZELK_BUILD_DIR") + QStringLiteral("/zelk"), args);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

HistoryEntry entry(QString delivered, QDateTime at) {
    HistoryEntry e;
    e.createdAt = std::move(at);
    e.mode = QStringLiteral("clean");
    e.appName = QStringLiteral("Mousepad");
    e.draft = delivered;
    e.delivered = std::move(delivered);
    e.duration = 3;
    e.outcome = QStringLiteral("pasted");
    return e;
}

class StoreCommands : public ::testing::Test {
protected:
    test::TestHome home;
    RealClock clock;
};

TEST_F(StoreCommands, EmptyStoresAreNotCreated) {
    const auto history = zelk({"history", "--json"});
    EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
    EXPECT_EQ(history.out, "[]\n");
    const auto stats = zelk({"stats"});
    EXPECT_EQ(stats.exitCode, 0);
    EXPECT_TRUE(stats.out.startsWith("today: 0 sessions, 0 characters\n")) << stats.out.toStdString();
    EXPECT_EQ(zelk({"notes", "export"}).out, "");
    EXPECT_FALSE(QFileInfo::exists(HistoryStore::defaultPath()));
    EXPECT_FALSE(QFileInfo::exists(NotesStore::defaultPath()));
}

TEST_F(StoreCommands, HistoryListsSearchesAndLimitsWhileTheStoreIsOpen) {
    HistoryStore store(HistoryStore::defaultPath(), clock); // the running application's handle
    const QDateTime now = QDateTime::currentDateTime();
    store.add(entry(QStringLiteral("第一条 hello"), now.addSecs(-120)));
    store.add(entry(QStringLiteral("second line\nwith a break"), now.addSecs(-60)));
    store.add(entry(QStringLiteral("100% done"), now));

    const auto all = zelk({"history"});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    const auto lines = all.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\tclean\tMousepad\t100% done"));
    EXPECT_TRUE(lines[1].endsWith("second line with a break")) << "one line per session";

    const auto limited = zelk({"history", "--limit", "1", "--json"});
    const auto array = QJsonDocument::fromJson(limited.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0].toObject()["delivered"].toString(), QStringLiteral("100% done"));

    const auto search = zelk({"history", "--search", "%", "--json"});
    const auto found = QJsonDocument::fromJson(search.out.toUtf8()).array();
    ASSERT_EQ(found.size(), 1) << "a % is matched literally";
    EXPECT_EQ(found[0].toObject()["delivered"].toString(), QStringLiteral("100% done"));

    EXPECT_EQ(zelk({"history", "--limit", "0"}).exitCode, 2);
    EXPECT_EQ(zelk({"history", "--search"}).exitCode, 2);
}

TEST_F(StoreCommands, StatsCountTodayLifetimeAndStreak) {
    HistoryStore store(HistoryStore::defaultPath(), clock);
    const QDateTime now = QDateTime::currentDateTime();
    store.add(entry(QStringLiteral("abc"), now.addDays(-2)));
    store.add(entry(QStringLiteral("defg"), now.addDays(-1)));
    store.add(entry(QStringLiteral("hi"), now));
    store.add(entry(QStringLiteral("old"), now.addDays(-5)));

    const auto run = zelk({"stats", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto stats = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(stats["today"].toObject()["sessions"].toInt(), 1);
    EXPECT_EQ(stats["lifetime"].toObject()["sessions"].toInt(), 4);
    EXPECT_EQ(stats["streakDays"].toInt(), 3);
}

TEST_F(StoreCommands, NotesListAndExport) {
    NotesStore store(NotesStore::defaultPath(), clock);
    store.add(NoteKind::task, QStringLiteral("买牛奶"));
    store.add(NoteKind::note, QStringLiteral("会议改到周五"));
    store.setDone(store.items().last().id, true); // the task, the older row

    const auto markdown = zelk({"notes", "export"});
    EXPECT_EQ(markdown.exitCode, 0);
    EXPECT_EQ(markdown.out, store.exportMarkdown());
    EXPECT_TRUE(markdown.out.contains(QStringLiteral("- [x] 买牛奶")));

    const auto json = QJsonDocument::fromJson(zelk({"notes", "--json"}).out.toUtf8()).array();
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0].toObject()["kind"].toString(), "note");
    EXPECT_EQ(json[1].toObject()["done"].toBool(), true);
    EXPECT_EQ(zelk({"notes", "delete"}).exitCode, 2);
}

} // namespace
