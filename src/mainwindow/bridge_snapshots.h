#pragma once

#include "asr/mic_devices.h"
#include "mainwindow/main_deps.h"
#include "mainwindow/main_page.h"
#include "storage/history_entry.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zelk {

class AppState;

// The snapshots the page receives, in the order one push sends them; each is
// an event of the same name.
enum class Snapshot { state, caption, receipt, stats, prefs, activity, nav, history, notes, dict, config };
inline constexpr std::array<Snapshot, 11> allSnapshots{Snapshot::state, Snapshot::caption,  Snapshot::receipt, Snapshot::stats,
                                                       Snapshot::prefs, Snapshot::activity, Snapshot::nav,     Snapshot::history,
                                                       Snapshot::notes, Snapshot::dict,     Snapshot::config};
QString eventName(Snapshot snapshot);

// What the bridge itself holds beyond the application's stores.
struct BridgeInputs {
    QString historyQuery;
    // How many history entries the page asked to see ("Show more" adds a page).
    int historyShown = 50;
    QList<MicDevices::Device> micList;
    // The catalogue models this window asked the downloader for.
    QStringList modelsInstalling;
};

// The snapshot builders: each reads its stores and settings and changes nothing.
namespace Snapshots {

inline constexpr int activityDays = 112;

QJsonObject state(const AppState& state);
QJsonObject caption(const AppState& state);
// {"empty": true} without a last session.
QJsonObject receipt(const std::optional<HistoryEntry>& last);
// Today's and lifetime figures and the 112-day map share their queries.
struct Figures {
    QJsonObject stats;
    QJsonObject activity;
};
Figures figures(const HistoryStore& history, const QDate& today);
QJsonObject prefs(const MainServices& services);
QJsonObject nav(MainPage page);
// The newest `shown` entries matching `query` (all when it is blank), and how
// many match in all.
QJsonObject history(const HistoryStore& history, const QString& query, int shown);
QJsonObject notes(const NotesStore& notes);
QJsonObject dict(const PersonalDictionary& dictionary, const WordSuggestionStore& suggestions);
QJsonObject source(const MainServices& services);
QJsonObject cloudPolish(const MainServices& services);
// Which route polishes now, and the routes the user may pick.
QJsonObject polishRoute(const MainServices& services);
// The recognition model catalogue per role.
QJsonObject models();
QJsonObject config(const MainDeps& deps, const BridgeInputs& inputs);

} // namespace Snapshots

} // namespace zelk
