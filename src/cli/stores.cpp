#include "cli/stores.h"

#include "app/autostart.h"
#include "cli/cli.h"
#include "core/clock.h"
#include "core/printable_text.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <limits>

// The stores are SQLite files in WAL mode: reading them while the application
// writes is safe. A store that does not exist yet is reported as empty rather
// than created.

namespace zelk::cli {

namespace {

void print(const QString& text) { std::fputs(text.toUtf8().constData(), stdout); }

void printJson(const QJsonValue& value) {
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    print(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)) + u'\n');
}

int usageError(const char* synopsis) {
    std::fprintf(stderr, "usage: zelk %s\n", synopsis);
    return usage;
}

// One line for the terminal: line breaks as spaces, other control characters
// (escape sequences in a window's name) as '?'.
QString oneLine(QString text) {
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text::printable(text, std::numeric_limits<qsizetype>::max() - 1);
}

QString localTime(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QJsonObject toJson(const HistoryEntry& e) {
    return {{"id", e.id},
            {"createdAt", e.createdAt.toMSecsSinceEpoch() / 1000.0},
            {"mode", e.mode},
            {"appName", e.appName},
            {"draft", e.draft},
            {"delivered", e.delivered},
            {"duration", e.duration},
            {"outcome", e.outcome},
            {"polishSource", e.polishSource},
            {"original", e.original}};
}

// Consecutive days with at least one session, ending today, or yesterday when
// today has none yet.
qint64 streak(const HistoryStore& store, const QDate& today) {
    const auto days = store.dailyActivity(3660);
    QDate day = today;
    if (days.value(day).count == 0)
        day = day.addDays(-1);
    qint64 n = 0;
    while (days.value(day).count > 0) {
        ++n;
        day = day.addDays(-1);
    }
    return n;
}

} // namespace

int runHistory(const QStringList& args) {
    constexpr const char* synopsis = "history [--search QUERY] [--limit N] [--json]";
    QString query;
    int limit = 20;
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--search") && i + 1 < args.size()) {
            query = args[++i];
        } else if (a == QLatin1String("--limit") && i + 1 < args.size()) {
            bool ok = false;
            limit = args[++i].toInt(&ok);
            if (!ok || limit <= 0 || limit > HistoryStore::keptRows)
                return usageError(synopsis);
        } else {
            return usageError(synopsis);
        }
    }
    QList<HistoryEntry> entries;
    if (QFileInfo::exists(HistoryStore::defaultPath())) {
        RealClock clock;
        HistoryStore store(HistoryStore::defaultPath(), clock, StoreAccess::readOnly);
        if (!store.hasDatabase()) {
            std::fprintf(stderr, "zelk history: the history database cannot be opened\n");
            return failure;
        }
        if (query.trimmed().isEmpty()) {
            store.reload(limit);
            entries = store.recent();
        } else {
            entries = store.search(query, limit);
        }
    }
    if (json) {
        QJsonArray array;
        for (const auto& e : entries)
            array.append(toJson(e));
        printJson(array);
        return ok;
    }
    QString out;
    QTextStream s(&out);
    for (const auto& e : entries)
        s << localTime(e.createdAt) << '\t' << oneLine(e.mode) << '\t' << oneLine(e.appName) << '\t' << oneLine(e.delivered)
          << '\n';
    print(out);
    return ok;
}

int runStats(const QStringList& args) {
    bool json = false;
    for (const auto& a : args) {
        if (a != QLatin1String("--json"))
            return usageError("stats [--json]");
        json = true;
    }
    RealClock clock;
    HistoryStore::Stats stats;
    qint64 days = 0;
    if (QFileInfo::exists(HistoryStore::defaultPath())) {
        HistoryStore store(HistoryStore::defaultPath(), clock, StoreAccess::readOnly);
        if (!store.hasDatabase()) {
            std::fprintf(stderr, "zelk stats: the history database cannot be opened\n");
            return failure;
        }
        stats = store.stats();
        days = streak(store, clock.wallNow().toLocalTime().date());
    }
    if (json) {
        printJson(QJsonObject{
            {"today", QJsonObject{{"sessions", stats.todayCount}, {"characters", stats.todayChars}}},
            {"lifetime",
             QJsonObject{{"sessions", stats.totalCount}, {"characters", stats.totalChars}, {"seconds", stats.totalSeconds}}},
            {"streakDays", days}});
        return ok;
    }
    print(QStringLiteral("today: %1 sessions, %2 characters\n"
                         "lifetime: %3 sessions, %4 characters, %5 minutes\n"
                         "streak: %6 days\n")
              .arg(stats.todayCount)
              .arg(stats.todayChars)
              .arg(stats.totalCount)
              .arg(stats.totalChars)
              .arg(QString::number(stats.totalSeconds / 60.0, 'f', 1))
              .arg(days));
    return ok;
}

int runNotes(const QStringList& args) {
    constexpr const char* synopsis = "notes [--json] | notes export";
    bool json = false;
    bool exportMarkdown = false;
    if (args == QStringList{QStringLiteral("--json")})
        json = true;
    else if (args == QStringList{QStringLiteral("export")})
        exportMarkdown = true;
    else if (!args.isEmpty())
        return usageError(synopsis);
    if (!QFileInfo::exists(NotesStore::defaultPath())) {
        if (json)
            printJson(QJsonArray());
        return ok;
    }
    RealClock clock;
    NotesStore store(NotesStore::defaultPath(), clock, StoreAccess::readOnly);
    if (!store.hasDatabase()) {
        std::fprintf(stderr, "zelk notes: the notes database cannot be opened\n");
        return failure;
    }
    if (exportMarkdown) {
        print(store.exportMarkdown());
        return ok;
    }
    if (json) {
        QJsonArray array;
        for (const auto& n : store.items())
            array.append(QJsonObject{{"id", n.id},
                                     {"createdAt", n.createdAt.toMSecsSinceEpoch() / 1000.0},
                                     {"kind", rawValue(n.kind)},
                                     {"text", n.text},
                                     {"done", n.done}});
        printJson(array);
        return ok;
    }
    QString out;
    QTextStream s(&out);
    for (const auto& n : store.items()) {
        const QString box = n.kind == NoteKind::task ? (n.done ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) : QString();
        s << localTime(n.createdAt) << '\t' << rawValue(n.kind) << '\t' << box << oneLine(n.text) << '\n';
    }
    print(out);
    return ok;
}

int runAutostart(const QStringList& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] != QLatin1String("on") && args[0] != QLatin1String("off")))
        return usageError("autostart [on|off]");
    if (!args.isEmpty()) {
        const bool on = args[0] == QLatin1String("on");
        if (!Autostart::setEnabled(on, QCoreApplication::applicationFilePath())) {
            std::fprintf(stderr, "zelk autostart: cannot change %s\n", Autostart::entryPath().toLocal8Bit().constData());
            return failure;
        }
    }
    print(Autostart::isEnabled() ? QStringLiteral("start at login: on\n") : QStringLiteral("start at login: off\n"));
    return ok;
}

} // namespace zelk::cli
