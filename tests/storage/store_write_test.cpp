// A write the database refuses is never reported as saved: the entry waits
// beside the database (or in memory) and goes in once the cause is gone.

#include "core/clock.h"
#include "raw_db.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "storage/pending_writes.h"
#include "storage_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;
using test::RawDb;

namespace {

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One way the database can refuse a write, made real on the folder that
// holds it, and lifted again.
class Refusal {
public:
    virtual ~Refusal() = default;
    // Empty when this machine cannot set it up (then the row is skipped).
    virtual QString prepare(const QString& folder) = 0;
    virtual void apply(const QString& database) = 0;
    virtual void lift() = 0;
    // Where the refused entry waits.
    virtual StoreWrite expected() const { return StoreWrite::keptOnDisk; }
};

// Another program holds the write lock (longer than the store waits for it).
class LockedByAnotherConnection final : public Refusal {
public:
    QString prepare(const QString&) override { return QStringLiteral("ok"); }
    void apply(const QString& database) override {
        m_db = std::make_unique<RawDb>(database);
        m_db->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    void lift() override {
        if (!m_db)
            return;
        m_db->exec(QStringLiteral("COMMIT"));
        m_db.reset();
    }

private:
    std::unique_ptr<RawDb> m_db;
};

// chattr +i: the file cannot be written, whoever asks (root included).
class ImmutableFile final : public Refusal {
public:
    QString prepare(const QString& folder) override {
        const QString probe = folder + QStringLiteral("/probe");
        QFile(probe).open(QIODevice::WriteOnly);
        const bool can = run(QStringLiteral("chattr"), {QStringLiteral("+i"), probe}) &&
                         run(QStringLiteral("chattr"), {QStringLiteral("-i"), probe});
        QFile::remove(probe);
        return can ? QStringLiteral("ok") : QString();
    }
    void apply(const QString& database) override {
        m_path = database;
        // The store's open connection keeps writing through its descriptor:
        // a fresh one opens against the immutable file.
        ASSERT_TRUE(run(QStringLiteral("chattr"), {QStringLiteral("+i"), database}));
    }
    void lift() override {
        if (!m_path.isEmpty())
            run(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    }

private:
    QString m_path;
};

// A file system with no space left: the database and the waiting file both
// fail, so the entry is held in memory until the space comes back.
class FullDisk final : public Refusal {
public:
    ~FullDisk() override {
        if (!m_mount.isEmpty())
            run(QStringLiteral("umount"), {m_mount});
    }
    QString prepare(const QString& folder) override {
        if (!run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                           QStringLiteral("size=2m"), QStringLiteral("tmpfs"), folder}))
            return {};
        m_mount = folder;
        return QStringLiteral("ok");
    }
    void apply(const QString& database) override {
        QFile filler(QFileInfo(database).absolutePath() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        m_filler = filler.fileName();
    }
    void lift() override { QFile::remove(m_filler); }
    StoreWrite expected() const override { return StoreWrite::keptInMemory; }

private:
    QString m_mount;
    QString m_filler;
};

struct RefusalCase {
    const char* name;
    std::function<std::unique_ptr<Refusal>()> make;
    bool freshConnection; // the refusal only shows to a connection opened after it
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedWrite : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        folder = dir.filePath(QStringLiteral("Zelk"));
        QDir().mkpath(folder);
        refusal = GetParam().make();
        if (refusal->prepare(folder).isEmpty())
            GTEST_SKIP() << "this machine cannot set up " << GetParam().name << " (needs root)";
    }
    void TearDown() override {
        if (refusal)
            refusal->lift();
    }

    QTemporaryDir dir;
    QString folder;
    VirtualClock clock;
    std::unique_ptr<Refusal> refusal;
};

TEST_P(RefusedWrite, HistoryEntryWaitsAndGoesInLater) {
    const QString path = folder + QStringLiteral("/history.db");
    auto store = std::make_unique<HistoryStore>(path, clock);
    ASSERT_EQ(store->add(test::sampleEntry(QStringLiteral("before"), clock.wallNow())), StoreWrite::saved);
    refusal->apply(path);
    if (GetParam().freshConnection)
        store = std::make_unique<HistoryStore>(path, clock);

    const HistoryEntry refused = test::sampleEntry(QStringLiteral("说过的话不能丢"), clock.wallNow().addSecs(5));
    EXPECT_EQ(store->add(refused), refusal->expected());
    EXPECT_EQ(store->lastSession(), refused) << "the last result can still be pasted";
    EXPECT_EQ(store->stats().totalCount, 1) << "nothing counted that was not stored";

    refusal->lift();
    if (refusal->expected() == StoreWrite::keptOnDisk) {
        // Kept on disk: the next start takes it in, even without a new dictation.
        store = std::make_unique<HistoryStore>(path, clock);
    } else {
        // Kept in memory: the next write of this run takes it along.
        EXPECT_EQ(store->add(test::sampleEntry(QStringLiteral("after"), clock.wallNow().addSecs(9))), StoreWrite::saved);
    }
    QStringList delivered;
    for (const HistoryEntry& e : store->recent())
        delivered.prepend(e.delivered);
    EXPECT_TRUE(delivered.contains(QStringLiteral("说过的话不能丢"))) << delivered.join('|').toStdString();
    EXPECT_EQ(delivered.count(QStringLiteral("说过的话不能丢")), 1);
    EXPECT_FALSE(QFileInfo::exists(PendingWrites::pathFor(path))) << "nothing left waiting";
}

TEST_P(RefusedWrite, NoteWaitsAndGoesInLater) {
    const QString path = folder + QStringLiteral("/notes.db");
    auto store = std::make_unique<NotesStore>(path, clock);
    ASSERT_EQ(store->add(NoteKind::note, QStringLiteral("before")), StoreWrite::saved);
    refusal->apply(path);
    if (GetParam().freshConnection)
        store = std::make_unique<NotesStore>(path, clock);

    EXPECT_EQ(store->add(NoteKind::task, QStringLiteral("明天交房租")), refusal->expected());
    EXPECT_EQ(store->items().size(), 1) << "not listed before it is stored";

    refusal->lift();
    if (refusal->expected() == StoreWrite::keptOnDisk)
        store = std::make_unique<NotesStore>(path, clock);
    else
        EXPECT_EQ(store->add(NoteKind::note, QStringLiteral("after")), StoreWrite::saved);
    ASSERT_GE(store->items().size(), 2);
    bool found = false;
    for (const NoteEntry& n : store->items())
        found = found || (n.text == QStringLiteral("明天交房租") && n.kind == NoteKind::task);
    EXPECT_TRUE(found);
    EXPECT_FALSE(QFileInfo::exists(PendingWrites::pathFor(path)));
}

INSTANTIATE_TEST_SUITE_P(Stores, RefusedWrite,
                         ::testing::Values(RefusalCase{"LockedByAnotherConnection",
                                                       [] { return std::make_unique<LockedByAnotherConnection>(); }, false},
                                           RefusalCase{"ImmutableFile", [] { return std::make_unique<ImmutableFile>(); }, true},
                                           RefusalCase{"FullDisk", [] { return std::make_unique<FullDisk>(); }, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Waiting entries survive a crash between two writes, including a line cut
// short by it, and go in in the order they came.
TEST(PendingWrites, SurviveAHalfWrittenLineAndKeepTheirOrder) {
    QTemporaryDir dir;
    VirtualClock clock;
    const QString path = dir.filePath(QStringLiteral("history.db"));
    QFile pending(PendingWrites::pathFor(path));
    ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
    for (const char* text : {"first", "second"}) {
        pending.write(QJsonDocument(QJsonObject{{"createdAt", 1.7e12}, {"delivered", text}, {"mode", "raw"}})
                          .toJson(QJsonDocument::Compact) +
                      '\n');
    }
    pending.write("{\"createdAt\": 1.7e12, \"deliv"); // the crash
    pending.close();

    HistoryStore store(path, clock);
    ASSERT_EQ(store.recent().size(), 2);
    EXPECT_EQ(store.recent()[1].delivered, QStringLiteral("first"));
    EXPECT_EQ(store.recent()[0].delivered, QStringLiteral("second"));
    EXPECT_EQ(store.stats().totalCount, 2);
    EXPECT_FALSE(pending.exists());
}

// A FIFO where waiting entries are kept, with or without a reader: the entry
// stays in memory (the write used to wait for a reader for good, or hand the
// entry to whoever read).
TEST(PendingWrites, AreNeverWrittenIntoAFifo) {
    QTemporaryDir dir;
    const QString path = PendingWrites::pathFor(dir.filePath(QStringLiteral("history.db")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PendingWrites pending(path);
    const QJsonObject entry{{"delivered", "kept"}};
    EXPECT_EQ(pending.keep(entry), StoreWrite::keptInMemory);
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO's reader";
    ::close(reader);
    EXPECT_EQ(pending.keep(entry), StoreWrite::keptInMemory) << "no reader";
    EXPECT_EQ(pending.entries(), (QList<QJsonObject>{entry, entry}));
}

// The database, its logs and its folder are the user's alone.
TEST(StoreFiles, AreOwnerOnly) {
    QTemporaryDir dir;
    VirtualClock clock;
    const QString folder = dir.filePath(QStringLiteral("Zelk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
    const QString path = folder + QStringLiteral("/history.db");
    {
        HistoryStore store(path, clock);
        store.add(test::sampleEntry(QStringLiteral("x"), clock.wallNow()));
        for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
        }
    }
    struct stat st {};
    ::stat(QFile::encodeName(folder).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
