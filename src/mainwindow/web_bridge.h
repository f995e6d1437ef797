#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "mainwindow/bridge_endpoint.h"
#include "mainwindow/bridge_snapshots.h"
#include "mainwindow/main_deps.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;

namespace zelk {

class WebPageSink;

// Connects the main window's page to the application. The page posts commands
// (JSON objects with a "cmd" member); every one is untrusted input and is
// checked before anything happens. The other way, once the page said "ready",
// the bridge pushes each snapshot whose stores announced a change and whose
// JSON text differs from the one sent before: changes reach the page at once,
// and an idle window costs nothing. Main thread only.
class WebBridge : public QObject {
    Q_OBJECT

public:
    // Pushes follow one another at least this far apart, so a stream of
    // changes (the audio level while recording) is sent ten times a second.
    static constexpr Duration pushInterval = std::chrono::milliseconds(100);
    static constexpr Duration cloudStatusMaxAge = std::chrono::seconds(30);
    static constexpr int queryCharacters = 200;

    explicit WebBridge(MainDeps deps, QObject* parent = nullptr);
    ~WebBridge() override;

    // Starts talking to `page` (replacing any previous one); pushes begin when
    // the page sends "ready".
    void attach(WebPageSink* page);
    // Forgets the page and what was sent to it.
    void detach();
    bool isAttached() const { return m_page != nullptr; }

    // A message posted by the page: a JSON object, or JSON text of one.
    void receive(const QJsonValue& message);

    // The snapshot as it would be pushed now.
    QJsonObject snapshot(Snapshot which) const;
    const BridgeInputs& inputs() const { return m_inputs; }

    // Marks snapshots as changed; one push follows.
    void changed(std::initializer_list<Snapshot> which);
    void changedAll();
    // What only the disk or the clock knows (models installed from a terminal,
    // start at login, the cloud's regional block ending): read again now. The
    // window calls it when it becomes active.
    void recheck();
    // Sends every changed snapshot now; public so benchmarks can time it.
    void flush();

    // For the command handlers.
    const MainDeps& deps() const { return m_deps; }
    WebPageSink* page() const { return m_page; }
    // The page (re)loaded: forget what was sent and send everything in one "init".
    void pageReady();
    // Pushes one snapshot now, unless its text was sent last (or `force`).
    void pushNow(Snapshot which, bool force = false);
    void setHistoryQuery(const QString& query);
    // One more page of the history (or of the search's results).
    void showMoreHistory();
    void setModelsInstalling(QStringList names);
    void refreshCloudIfStale();
    BridgeEndpoint& endpoint() { return m_endpoint; }

Q_SIGNALS:
    // The microphone list arrived from its background read.
    void micListChanged();
    // The page (re)loaded and was sent its first snapshot.
    void pageLoaded();

private:
    using Mask = quint32;
    static Mask bit(Snapshot s) { return Mask(1) << int(s); }
    void markDirty(Mask mask);
    void scheduleFlush();
    void push(const QString& event, const QJsonValue& data, bool force);
    void onPageChanged();
    void refreshMicList();
    void watchFiles();
    void watchModelFolders();
    void armMidnight();
    Clock& clock() const;

    MainDeps m_deps;
    WebPageSink* m_page = nullptr;
    bool m_ready = false;
    BridgeInputs m_inputs;
    QHash<QString, QString> m_lastSent;
    Mask m_dirty = 0;
    bool m_flushPending = false;
    std::optional<Duration> m_lastFlush;
    std::optional<MainPage> m_lastPage;
    quint64 m_prefsRevision = 0;
    QFileSystemWatcher* m_watcher = nullptr;
    TaskHandle m_flushTimer;
    TaskHandle m_midnight;
    BridgeEndpoint m_endpoint;
    Lifetime m_lifetime;
};

} // namespace zelk
