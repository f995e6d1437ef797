#include "storage/sqlite_db.h"

#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

// --- statement -------------------------------------------------------------

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_owner(other.m_owner), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

SqliteStatement::~SqliteStatement() {
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // An explicit length keeps embedded NULs; an empty text binds as '' (never NULL).
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, double value) { sqlite3_bind_double(m_stmt, index, value); }
void SqliteStatement::bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }

bool SqliteStatement::next() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_owner->logLastError();
    return false;
}

bool SqliteStatement::run() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    m_owner->logLastError();
    return false;
}

void SqliteStatement::reset() { sqlite3_reset(m_stmt); }

QString SqliteStatement::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!bytes)
        return QString();
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
}

double SqliteStatement::real(int column) const { return sqlite3_column_double(m_stmt, column); }
qint64 SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

// --- opening ---------------------------------------------------------------

namespace {

enum class Probe { usable, unreadable, failed };

bool meansUnreadable(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

sqlite3* openFile(const QString& path, QString* error, StoreAccess access = StoreAccess::readWrite) {
    sqlite3* db = nullptr;
    const int flags = access == StoreAccess::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc == SQLITE_OK)
        return db;
    *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
}

// Sets the connection up and reads every page once: a file that is not a
// database fails on its header, a truncated or damaged one in the check.
Probe configure(sqlite3* db, QString* error, StoreAccess access) {
    sqlite3_busy_timeout(db, 2000);
    auto fail = [&](int rc) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        return meansUnreadable(rc) ? Probe::unreadable : Probe::failed;
    };
    // WAL: a commit appends to the log, so a crash mid-write never damages
    // committed rows. synchronous=FULL syncs the log at every commit (with
    // NORMAL a commit may be lost to a power cut); dictations are seconds
    // apart, so one sync per entry costs nothing the user notices.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
        if (access == StoreAccess::readOnly)
            break;
        const int rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return fail(rc);
    }
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    rc = sqlite3_step(check);
    QString verdict;
    if (rc == SQLITE_ROW)
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
    sqlite3_finalize(check);
    if (rc != SQLITE_ROW)
        return fail(rc);
    if (verdict != QLatin1String("ok")) {
        *error = verdict;
        return Probe::unreadable;
    }
    return Probe::usable;
}

// A database file Zelk creates or finds is the user's private data: 0600.
// Created here with that mode, since SQLite would create it with 0644 and
// give its logs the same mode.
void restrictToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO there must not hold the start.
    const int fd = ::open(name.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077))
        ::fchmod(fd, st.st_mode & 0600);
    ::close(fd);
}

// The database and the logs beside it that are FIFOs, devices or sockets
// (after links): SQLite opens whatever it finds, and a FIFO blocks it for good
// while a device feeds it endless bytes. A folder only fails the open.
QStringList specialFiles(const QString& path) {
    QStringList special;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 &&
            (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)))
            special << file;
    }
    return special;
}

// Moves the database aside together with a non-empty log (it may hold
// committed rows), so the copy can still be opened by someone recovering it.
// The shared-memory index is rebuilt from the log and is not worth keeping.
std::optional<QString> setAside(const QString& path, const QDateTime& now) {
    const auto aside = preserveUnreadableFile(path, now);
    if (!aside)
        return std::nullopt;
    const QString log = path + QStringLiteral("-wal");
    if (QFileInfo(log).size() > 0)
        std::rename(QFile::encodeName(log).constData(), QFile::encodeName(*aside + QStringLiteral("-wal")).constData());
    else
        QFile::remove(log);
    QFile::remove(path + QStringLiteral("-shm"));
    return aside;
}

} // namespace

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const QString& path, LogTexts texts, const QDateTime& now,
                                                     StoreAccess access) {
    auto openFailed = [&](const QString& why) {
        qCCritical(Log::app()).noquote() << texts.openFailed.arg(path);
        qCCritical(Log::app()).noquote() << texts.sqliteError.arg(why);
        return nullptr;
    };
    const bool readOnly = access == StoreAccess::readOnly;
    if (const QStringList special = specialFiles(path); !special.isEmpty()) {
        if (readOnly)
            return openFailed(QStringLiteral("not a file: %1").arg(special.first()));
        // None of them can hold rows: each is kept aside, as an unreadable database is.
        for (const QString& file : special) {
            const auto aside = preserveUnreadableFile(file, now);
            if (!aside)
                return openFailed(QStringLiteral("not a file: %1").arg(file));
            qCCritical(Log::app()).noquote() << texts.setAside.arg(*aside);
        }
    }
    if (!readOnly) {
        folders::makePrivateFolder(QFileInfo(path).absolutePath());
        restrictToOwner(path);
    }
    QString error;
    sqlite3* db = openFile(path, &error, access);
    if (!db)
        return openFailed(error);
    Probe probe = configure(db, &error, access);
    if (probe == Probe::unreadable && readOnly) {
        sqlite3_close(db);
        return openFailed(error);
    }
    if (probe == Probe::unreadable) {
        // Closing would fold the log into the damaged file and delete it;
        // both are kept as they are.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db);
        qCCritical(Log::app()).noquote() << texts.sqliteError.arg(error);
        const auto aside = setAside(path, now);
        if (!aside)
            return openFailed(error);
        qCCritical(Log::app()).noquote() << texts.setAside.arg(*aside);
        restrictToOwner(path);
        db = openFile(path, &error);
        if (!db)
            return openFailed(error);
        probe = configure(db, &error, access);
    }
    if (probe != Probe::usable) {
        sqlite3_close(db);
        return openFailed(error);
    }
    if (!readOnly) {
        // The logs take the database file's mode when SQLite creates them;
        // ones left by an earlier version are fixed here.
        for (const char* suffix : {"-wal", "-shm"})
            if (QFileInfo::exists(path + QLatin1String(suffix)))
                ::chmod(QFile::encodeName(path + QLatin1String(suffix)).constData(), 0600);
    }
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db, std::move(texts)));
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::copyInMemory() const {
    sqlite3* copy = nullptr;
    if (sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(copy);
        return nullptr;
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, "main");
    const bool copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    if (!backup || sqlite3_backup_finish(backup) != SQLITE_OK || !copied) {
        sqlite3_close(copy);
        return nullptr;
    }
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(copy, m_texts));
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(m_db); }

void SqliteDatabase::logLastError() const {
    qCCritical(Log::app()).noquote() << m_texts.sqliteError.arg(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

bool SqliteDatabase::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (message) {
        qCCritical(Log::app()).noquote() << m_texts.sqliteError.arg(QString::fromUtf8(message));
        sqlite3_free(message);
    }
    return rc == SQLITE_OK;
}

std::optional<SqliteStatement> SqliteDatabase::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        logLastError();
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    return SqliteStatement(this, stmt);
}

bool SqliteDatabase::hasColumn(const char* table, const QString& column) {
    // PRAGMA arguments cannot be bound; the table-valued form takes a parameter.
    auto info = prepare("SELECT name FROM pragma_table_info(?1)");
    if (!info)
        return false;
    info->bind(1, QString::fromUtf8(table));
    while (info->next())
        if (info->text(0) == column)
            return true;
    return false;
}

bool SqliteDatabase::hasTable(const QString& table) {
    auto query = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!query)
        return false;
    query->bind(1, table);
    return query->next();
}

bool SqliteDatabase::hasTrigger(const QString& trigger) {
    auto query = prepare("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?1");
    if (!query)
        return false;
    query->bind(1, trigger);
    return query->next();
}

bool SqliteDatabase::hasModule(const QString& module) {
    // Not prepare(): a build without the listing pragma is an answer, not an error.
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT 1 FROM pragma_module_list WHERE name = ?1", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    const QByteArray name = module.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

bool SqliteDatabase::backupTo(const QString& path) {
    QString error;
    restrictToOwner(path);
    sqlite3* target = openFile(path, &error);
    if (!target)
        return false;
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
    if (!backup) {
        sqlite3_close(target);
        return false;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    sqlite3_close(target);
    return stepped == SQLITE_DONE && finished == SQLITE_OK;
}

// --- transaction -----------------------------------------------------------

SqliteTransaction::~SqliteTransaction() {
    if (m_open)
        m_db.exec("ROLLBACK");
}

bool SqliteTransaction::commit() {
    if (!m_open)
        return false;
    m_open = false;
    if (m_db.exec("COMMIT"))
        return true;
    m_db.exec("ROLLBACK");
    return false;
}

// --- time ------------------------------------------------------------------

double toStoredTime(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }

QDateTime fromStoredTime(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace zelk
