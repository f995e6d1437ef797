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
    void handle(const QString& cmd, const QJsonObject& body);
    void push(const QString& event, const QJsonValue& data, bool force = false);
    void sendInit();
    void applyPref(const QString& key, const QJsonValue& value);
    void applyHotkey(const QString& key, const QString& otherKey, const QJsonValue& value);
    void refreshMicList();
    void refreshCloudIfStale();

    // The 112-day map changes only when the history's totals or the date do;
    // every tick needs it for the streak, so it is kept between ticks.
    const QMap<QDate, HistoryStore::DayActivity>& recentActivity() const;

    MainDeps m_deps;
    WebPageSink* m_page = nullptr;
    TaskHandle m_timer;
    QHash<QString, QString> m_lastSent;
    quint64 m_slowTick = 0;
    std::optional<MainPage> m_lastPage;
    QString m_historyQuery;
    QList<MicDevices::Device> m_micList;
    struct ActivityCache {
        HistoryStore::Stats stats;
        QDate today;
        QMap<QDate, HistoryStore::DayActivity> days;
    };
    mutable std::optional<ActivityCache> m_activity;
    Lifetime m_lifetime;
};

} // namespace zelk
