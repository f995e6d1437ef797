#include "mainwindow/web_bridge.h"

#include "asr/asr_model_downloader.h"
#include "asr/model_catalogue.h"
#include "asr/model_locator.h"
#include "core/log.h"
#include "core/printable_text.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/timer.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/bridge_commands.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_page_sink.h"
#include "polish/cloud_polish_service.h"
#include "polish/local_polish_engine.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QThreadPool>

namespace zelk {

namespace {

// QJsonObject keeps its keys sorted, so equal snapshots give equal texts.
QString messageText(const QString& event, const QJsonValue& data) {
    const QJsonObject message{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// `path` when it exists, else its nearest existing parent: a folder created
// later shows up as a change there.
QString existingAncestor(QString path) {
    while (!path.isEmpty() && !QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

QDate localToday(const Clock& clock) { return clock.wallNow().toLocalTime().date(); }

} // namespace

WebBridge::WebBridge(MainDeps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_endpoint(m_deps.services.endpoint, [this] { changed({Snapshot::config}); }) {
    auto on = [this](std::initializer_list<Snapshot> which) {
        Mask mask = 0;
        for (Snapshot s : which)
            mask |= bit(s);
        return [this, mask] { markDirty(mask); };
    };
    connect(m_deps.state, &AppState::sessionChanged, this, on({Snapshot::state}));
    connect(m_deps.state, &AppState::audioLevelChanged, this, on({Snapshot::state}));
    connect(m_deps.state, &AppState::captionChanged, this, on({Snapshot::caption}));
    connect(m_deps.history, &HistoryStore::changed, this, on({Snapshot::history, Snapshot::stats, Snapshot::activity}));
    connect(m_deps.history, &HistoryStore::lastSessionChanged, this, on({Snapshot::receipt}));
    connect(m_deps.notes, &NotesStore::itemsChanged, this, on({Snapshot::notes}));
    connect(m_deps.dictionary, &PersonalDictionary::termsChanged, this, on({Snapshot::dict}));
    connect(m_deps.suggestions, &WordSuggestionStore::pendingChanged, this, on({Snapshot::dict}));
    connect(m_deps.suggestions, &WordSuggestionStore::learnedChanged, this, on({Snapshot::dict}));
    connect(m_deps.router, &MainRouter::pageChanged, this, &WebBridge::onPageChanged);
    connect(m_deps.router, &MainRouter::crystalDarkChanged, this, on({Snapshot::prefs}));
    connect(m_deps.router, &MainRouter::onboardingRequestsChanged, this, on({Snapshot::config}));
    connect(this, &WebBridge::micListChanged, this, on({Snapshot::config}));
    const MainServices& sv = m_deps.services;
    // The polish routes behind "cloudReady" and the source label follow both engines.
    if (sv.cloud) {
        for (auto signal : {&CloudPolishService::statusChanged, &CloudPolishService::noticeChanged,
                            &CloudPolishService::lastFailureChanged, &CloudPolishService::refreshingChanged})
            connect(sv.cloud, signal, this, on({Snapshot::prefs, Snapshot::config}));
    }
    if (sv.localEngine)
        connect(sv.localEngine, &LocalPolishEngine::stateChanged, this, on({Snapshot::prefs, Snapshot::config}));
    if (sv.asrDownloader) {
        connect(sv.asrDownloader, &ASRModelDownloader::phaseChanged, this, on({Snapshot::config}));
        connect(sv.asrDownloader, &ASRModelDownloader::progressChanged, this, on({Snapshot::config}));
        connect(sv.asrDownloader, &ASRModelDownloader::transferChanged, this, on({Snapshot::config}));
    }
}

WebBridge::~WebBridge() { m_lifetime.end(); }

Clock& WebBridge::clock() const { return m_deps.services.clock ? *m_deps.services.clock : Clock::shared(); }

void WebBridge::attach(WebPageSink* page) {
    detach();
    m_page = page;
    // Settings change here through the store, and in other processes on disk.
    PreferenceStore& prefs = Settings::defaults();
    m_prefsRevision = prefs.revision();
    connect(&prefs, &PreferenceStore::changed, this, [this] {
        m_prefsRevision = Settings::defaults().revision();
        changedAll();
    });
    watchFiles();
    armMidnight();
}

void WebBridge::detach() {
    if (m_page)
        disconnect(&Settings::defaults(), &PreferenceStore::changed, this, nullptr);
    m_page = nullptr;
    m_ready = false;
    m_lastSent.clear();
    m_dirty = 0;
    m_flushPending = false;
    m_flushTimer.cancel();
    m_midnight.cancel();
    delete m_watcher;
    m_watcher = nullptr;
}

void WebBridge::receive(const QJsonValue& message) {
    QJsonObject body;
    if (message.isObject()) {
        body = message.toObject();
    } else if (message.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(message.toString().toUtf8());
        if (!doc.isObject())
            return;
        body = doc.object();
    } else {
        return;
    }
    const QJsonValue cmd = body.value(QStringLiteral("cmd"));
    if (!cmd.isString())
        return;
    if (const BridgeCommand* command = BridgeCommands::find(cmd.toString()))
        command->run(*this, body);
    else
        qCInfo(Log::app).noquote() << QStringLiteral("WebBridge 未知命令：%1").arg(text::printable(cmd.toString(), 200));
}

QJsonObject WebBridge::snapshot(Snapshot which) const {
    switch (which) {
    case Snapshot::state: return Snapshots::state(*m_deps.state);
    case Snapshot::caption: return Snapshots::caption(*m_deps.state);
    case Snapshot::receipt: return Snapshots::receipt(m_deps.history->lastSession());
    case Snapshot::stats: return Snapshots::figures(*m_deps.history, localToday(clock())).stats;
    case Snapshot::prefs: return Snapshots::prefs(m_deps.services);
    case Snapshot::activity: return Snapshots::figures(*m_deps.history, localToday(clock())).activity;
    case Snapshot::nav: return Snapshots::nav(m_deps.router->page());
    case Snapshot::history: return Snapshots::history(*m_deps.history, m_inputs.historyQuery, m_inputs.historyShown);
    case Snapshot::notes: return Snapshots::notes(*m_deps.notes);
    case Snapshot::dict: return Snapshots::dict(*m_deps.dictionary, *m_deps.suggestions);
    case Snapshot::config: {
        QJsonObject config = Snapshots::config(m_deps, m_inputs);
        config.insert(QStringLiteral("endpoint"), m_endpoint.snapshot());
        return config;
    }
    }
    return {};
}

void WebBridge::changed(std::initializer_list<Snapshot> which) {
    Mask mask = 0;
    for (Snapshot s : which)
        mask |= bit(s);
    markDirty(mask);
}

void WebBridge::changedAll() {
    Mask mask = 0;
    for (Snapshot s : allSnapshots)
        mask |= bit(s);
    markDirty(mask);
}

void WebBridge::recheck() { changed({Snapshot::prefs, Snapshot::config}); }

void WebBridge::markDirty(Mask mask) {
    m_dirty |= mask;
    if (m_ready)
        scheduleFlush();
}

void WebBridge::scheduleFlush() {
    if (m_flushPending)
        return;
    m_flushPending = true;
    const Duration since = m_lastFlush ? clock().now() - *m_lastFlush : pushInterval;
    if (since >= pushInterval) {
        // The next turn of the event loop, so changes made together go together.
        QMetaObject::invokeMethod(this, &WebBridge::flush, Qt::QueuedConnection);
    } else {
        m_flushTimer = after(
            clock(), pushInterval - since, [this] { flush(); }, m_lifetime.token());
    }
}

void WebBridge::flush() {
    m_flushPending = false;
    if (!m_page || !m_ready || !m_dirty)
        return;
    m_lastFlush = clock().now();
    const Mask dirty = std::exchange(m_dirty, 0);
    std::optional<Snapshots::Figures> figures;
    for (Snapshot s : allSnapshots) {
        if (!(dirty & bit(s)))
            continue;
        if (s == Snapshot::stats || s == Snapshot::activity) {
            if (!figures)
                figures = Snapshots::figures(*m_deps.history, localToday(clock()));
            push(eventName(s), s == Snapshot::stats ? figures->stats : figures->activity, false);
        } else {
            push(eventName(s), snapshot(s), false);
        }
    }
}

void WebBridge::push(const QString& event, const QJsonValue& data, bool force) {
    if (!m_page)
        return;
    const QString text = messageText(event, data);
    const auto sent = m_lastSent.constFind(event);
    if (!force && sent != m_lastSent.constEnd() && *sent == text)
        return;
    m_lastSent.insert(event, text);
    m_page->evaluate(QStringLiteral("window.zelkReceive && window.zelkReceive(") + text + QLatin1Char(')'));
}

void WebBridge::pushNow(Snapshot which, bool force) { push(eventName(which), snapshot(which), force); }

void WebBridge::pageReady() {
    if (!m_page)
        return;
    m_ready = true;
    m_dirty = 0;
    m_lastSent.clear();
    QJsonObject init;
    const auto figures = Snapshots::figures(*m_deps.history, localToday(clock()));
    for (Snapshot s : allSnapshots) {
        const QJsonObject data = s == Snapshot::stats ? figures.stats : s == Snapshot::activity ? figures.activity : snapshot(s);
        init.insert(eventName(s), data);
        // What the page holds now: only changes from here on are sent.
        m_lastSent.insert(eventName(s), messageText(eventName(s), data));
    }
    push(QStringLiteral("init"), init, true);
    refreshCloudIfStale();
    m_lastPage.reset();
    onPageChanged();
    Q_EMIT pageLoaded();
}

void WebBridge::onPageChanged() {
    if (!m_ready)
        return;
    changed({Snapshot::nav});
    const MainPage page = m_deps.router->page();
    if (page == MainPage::settings && m_lastPage != MainPage::settings) {
        refreshMicList();
        // The servers running on this machine are offered without asking.
        if (!m_endpoint.isScanning())
            m_endpoint.scan();
        refreshCloudIfStale();
        recheck();
    }
    m_lastPage = page;
}

void WebBridge::setHistoryQuery(const QString& query) {
    m_inputs.historyQuery = text::graphemePrefix(query, queryCharacters);
    m_inputs.historyShown = HistoryStore::pageSize;
    pushNow(Snapshot::history);
}

void WebBridge::showMoreHistory() {
    m_inputs.historyShown = std::min(m_inputs.historyShown + HistoryStore::pageSize, HistoryStore::searchLimit);
    pushNow(Snapshot::history);
}

void WebBridge::setModelsInstalling(QStringList names) {
    m_inputs.modelsInstalling = std::move(names);
    changed({Snapshot::config});
}

void WebBridge::refreshCloudIfStale() {
    if (m_deps.services.cloud)
        m_deps.services.cloud->refreshIfStale(cloudStatusMaxAge);
}

void WebBridge::refreshMicList() {
    if (!m_deps.services.listMicrophones)
        return;
    auto list = m_deps.services.listMicrophones;
    QThreadPool::globalInstance()->start([this, alive = m_lifetime.token(), list] {
        QList<MicDevices::Device> devices = list();
        // Back to the main thread; a bridge gone meanwhile drops the answer.
        QMetaObject::invokeMethod(
            qApp,
            [this, alive, devices = std::move(devices)] {
                if (alive.isCancelled())
                    return;
                m_inputs.micList = devices;
                Q_EMIT micListChanged();
            },
            Qt::QueuedConnection);
    });
}

// Another process's edit of the preferences, and models installed from a
// terminal, reach an open window through the file system's notices.
void WebBridge::watchFiles() {
    m_watcher = new QFileSystemWatcher(this);
    const QString prefsFolder = existingAncestor(QFileInfo(Settings::defaults().filePath()).path());
    if (!prefsFolder.isEmpty())
        m_watcher->addPath(prefsFolder);
    watchModelFolders();
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this, prefsFolder](const QString& path) {
        if (path == prefsFolder) {
            const quint64 revision = Settings::defaults().revision();
            if (revision != std::exchange(m_prefsRevision, revision))
                changedAll();
        }
        if (path != prefsFolder || path == existingAncestor(ModelLocator::cacheDir())) {
            watchModelFolders();
            changed({Snapshot::config});
        }
    });
}

void WebBridge::watchModelFolders() {
    const QString cache = ModelLocator::cacheDir();
    QStringList paths{existingAncestor(cache)};
    const ModelCatalogue catalogue = ModelCatalogue::installed();
    for (const CatalogueEntry& e : catalogue.entries()) {
        const QString folder = cache + QLatin1Char('/') + e.name;
        if (QFileInfo(folder).isDir())
            paths << folder;
    }
    paths.removeAll(QString());
    const QStringList watched = m_watcher->directories();
    paths.removeIf([&](const QString& p) { return watched.contains(p); });
    if (!paths.isEmpty())
        m_watcher->addPaths(paths);
}

// Today's figures and the streak move on at midnight.
void WebBridge::armMidnight() {
    const QDateTime now = clock().wallNow().toLocalTime();
    const QDateTime next(now.date().addDays(1), QTime(0, 0, 1));
    const Duration delay = std::chrono::milliseconds(std::max<qint64>(1000, now.msecsTo(next)));
    m_midnight = after(
        clock(), delay,
        [this] {
            changed({Snapshot::stats, Snapshot::activity});
            armMidnight();
        },
        m_lifetime.token());
}

} // namespace zelk
