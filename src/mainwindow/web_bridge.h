#pragma once

#include "core/lifetime.h"
#include "core/task.h"
#include "mainwindow/main_deps.h"
#include "mainwindow/main_page.h"
#include "storage/history_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace zelk {

class WebPageSink;

// Connects the main window's page to the application. The page posts commands
// (JSON objects with a "cmd" member); every one is untrusted input and is
// checked before anything happens. The other way, every 100 ms while a page is
// attached, the bridge pushes each kind of snapshot whose JSON text changed.
// Main thread only.
class WebBridge : public QObject {
    Q_OBJECT

public:
    static constexpr int historySearchLimit = 200;
    static constexpr int recentShown = 60;
    static constexpr int activityDays = 112;
    static constexpr int queryCharacters = 200;
    static constexpr quint64 localPolishMemory = 1ULL << 34; // 16 GiB
    // Slow ticks between rebuilds of "config" when nothing announced a change:
    // installed models and the cloud's region block change on disk or with
    // time, without a signal.
    static constexpr quint64 configRecheckSlowTicks = 4;

    explicit WebBridge(MainDeps deps, QObject* parent = nullptr);
    ~WebBridge() override;

    // Starts pushing to `page` (replacing any previous one and its timer).
    void attach(WebPageSink* page);
    // Stops the timer, forgets the page and what was sent to it.
    void detach();
    bool isAttached() const { return m_page != nullptr; }

    // A message posted by the page: a JSON object, or JSON text of one.
    void receive(const QJsonValue& message);

    // One timer tick; public so benchmarks can time it.
    void pushDiffs();

    // Snapshots, as pushed.
    QJsonObject stateData() const;
    QJsonObject captionData() const;
    QJsonObject receiptData() const;
    QJsonObject statsData() const;
    QJsonObject activityData() const;
    QJsonObject prefsData() const;
    QJsonObject historyData() const;
    QJsonObject notesData() const;
    QJsonObject dictData() const;
    QJsonObject configData() const;
    QJsonObject sourceData() const;
    QJsonObject cloudPolishData() const;

    const QList<MicDevices::Device>& micList() const { return m_micList; }
    QString historyQuery() const { return m_historyQuery; }

Q_SIGNALS:
    // The microphone list arrived from its background read.
    void micListChanged();

private:
    // The history, notes, dictionary and settings snapshots are kept between
    // ticks with the message text they are pushed as, and rebuilt only when
    // their stores changed: rebuilding them every 500 ms was most of the idle cost.
    enum class Slow { history, notes, dict, config };
    struct Kept {
        QJsonObject data;
        QString message;
        bool stale = true;
    };
    struct HistoryKey {
        quint64 revision = 0;
        QString query;
        bool saveHistory = true;
        bool operator==(const HistoryKey&) const = default;
    };
    struct ConfigKey {
        const void* prefs = nullptr;
        quint64 revision = 0;
        bool cloudBusy = false;
        bool operator==(const ConfigKey&) const = default;
    };
    const Kept& kept(Slow which);
    void markStale(Slow which) { m_kept[size_t(which)].stale = true; }
    void markAllStale();

    void handle(const QString& cmd, const QJsonObject& body);
    void push(const QString& event, const QJsonValue& data, bool force = false);
    void pushText(const QString& event, const QString& message, bool force = false);
    void sendInit();
    void applyPref(const QString& key, const QJsonValue& value);
    void applyHotkey(const QString& key, const QString& otherKey, const QJsonValue& value);
    void refreshMicList();
    void refreshCloudIfStale();
    void useModel(const QJsonObject& body);
    void installModel(const QJsonObject& body);
    QJsonObject modelsData() const;

    // Today's and lifetime figures and the 112-day map change only when the
    // history was written or the date moved on; every tick shows them.
    struct Figures {
        quint64 revision = 0;
        QDate today;
        QMap<QDate, HistoryStore::DayActivity> days;
        QJsonObject stats;
    };
    const Figures& figures() const;

    MainDeps m_deps;
    WebPageSink* m_page = nullptr;
    TaskHandle m_timer;
    QHash<QString, QString> m_lastSent;
    quint64 m_slowTick = 0;
    std::optional<MainPage> m_lastPage;
    QString m_historyQuery;
    QList<MicDevices::Device> m_micList;
    // The catalogue models this window asked the downloader for, while it runs.
    QStringList m_modelsInstalling;
    mutable std::optional<Figures> m_figures;
    std::array<Kept, 4> m_kept;
    std::optional<HistoryKey> m_historyKey;
    std::optional<ConfigKey> m_configKey;
    Lifetime m_lifetime;
};

} // namespace zelk
