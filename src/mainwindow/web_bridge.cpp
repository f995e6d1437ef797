#include "mainwindow/web_bridge.h"

#include "asr/asr_model_downloader.h"
#include "asr/model_catalogue.h"
#include "asr/model_locator.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/timer.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_page_sink.h"
#include "platform/clipboard.h"
#include "platform/system_info.h"
#include "polish/cloud_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/polish_source.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/hotkey_option.h"

#include <QJsonDocument>
#include <QThreadPool>

#include <cmath>
#include <ctime>

namespace zelk {

namespace {

constexpr Duration tickInterval = std::chrono::milliseconds(100);
constexpr Duration cloudStatusMaxAge = std::chrono::seconds(30);
constexpr quint64 slowEvery = 5;

// A JSON number truncated toward zero; nothing for other types and for numbers
// outside the 64-bit range.
std::optional<qint64> integerArg(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min() || d == -9223372036854775808.0)
        return exact;
    return qint64(std::trunc(d));
}

// Ids must be whole numbers: a fractional id names no note.
std::optional<qint64> idArg(const QJsonValue& v) {
    auto n = integerArg(v);
    if (!n || double(*n) != v.toDouble())
        return std::nullopt;
    return n;
}

// true, or the integer 1; everything else is false.
bool boolArg(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool();
    const auto n = integerArg(v);
    return n && *n == 1 && v.toDouble() == 1.0;
}

std::optional<QString> stringArg(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Formats in local time through the C library: QDateTime's own time-zone
// lookup per call made the 200-note snapshot cost most of a tick.
QString localTime(const QDateTime& t, const char* format) {
    if (!t.isValid())
        return {};
    const time_t secs = time_t(t.toSecsSinceEpoch());
    tm parts{};
    if (!localtime_r(&secs, &parts))
        return {};
    char buffer[32];
    const size_t n = strftime(buffer, sizeof buffer, format, &parts);
    return QString::fromLatin1(buffer, qsizetype(n));
}

QJsonArray itemsOf(const QList<WordSuggestionStore::Item>& items) {
    QJsonArray out;
    for (const auto& item : items)
        out.append(QJsonObject{{"from", item.from}, {"to", item.to}, {"entry", item.entry}});
    return out;
}

void putText(Clipboard* clipboard, const QString& text) {
    if (!clipboard)
        return;
    clipboard->clear();
    clipboard->setText(text);
}

QString cloudStatusLine(const CloudPolishStatus& status) {
    using Settings::localized;
    if (!status.active)
        return localized(QStringLiteral("云润色未开通"), QStringLiteral("Cloud polish is not active"));
    if (!status.availableInRegion)
        return localized(QStringLiteral("云润色暂未在当前地区开放"),
                         QStringLiteral("Cloud polish is not offered in your region"));
    if (status.quota >= 1) {
        const qint64 left = std::max<qint64>(0, status.lastRemaining.value_or(status.quota - status.used));
        return localized(QStringLiteral("云润色可用 · 本月已用 %1 / %2 次，剩余 %3 次"),
                         QStringLiteral("Cloud polish on · %1 of %2 used this month, %3 left"))
            .arg(status.used)
            .arg(status.quota)
            .arg(left);
    }
    return localized(QStringLiteral("云润色可用"), QStringLiteral("Cloud polish on"));
}

} // namespace

WebBridge::WebBridge(MainDeps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    auto stale = [this](Slow which) { return [this, which] { markStale(which); }; };
    connect(m_deps.notes, &NotesStore::itemsChanged, this, stale(Slow::notes));
    connect(m_deps.dictionary, &PersonalDictionary::termsChanged, this, stale(Slow::dict));
    connect(m_deps.suggestions, &WordSuggestionStore::pendingChanged, this, stale(Slow::dict));
    connect(m_deps.suggestions, &WordSuggestionStore::learnedChanged, this, stale(Slow::dict));
    // The settings page also shows the services' states; the preferences are
    // compared by revision, so another process's edit counts too.
    connect(m_deps.router, &MainRouter::onboardingRequestsChanged, this, stale(Slow::config));
    connect(this, &WebBridge::micListChanged, this, stale(Slow::config));
    const MainServices& sv = m_deps.services;
    if (sv.cloud) {
        connect(sv.cloud, &CloudPolishService::statusChanged, this, stale(Slow::config));
        connect(sv.cloud, &CloudPolishService::noticeChanged, this, stale(Slow::config));
        connect(sv.cloud, &CloudPolishService::lastFailureChanged, this, stale(Slow::config));
    }
    if (sv.localEngine)
        connect(sv.localEngine, &LocalPolishEngine::stateChanged, this, stale(Slow::config));
    if (sv.asrDownloader) {
        connect(sv.asrDownloader, &ASRModelDownloader::phaseChanged, this, stale(Slow::config));
        connect(sv.asrDownloader, &ASRModelDownloader::progressChanged, this, stale(Slow::config));
    }
}

WebBridge::~WebBridge() { m_lifetime.end(); }

void WebBridge::attach(WebPageSink* page) {
    m_timer.cancel();
    m_page = page;
    markAllStale();
    Clock& clock = m_deps.services.clock ? *m_deps.services.clock : Clock::shared();
    m_timer = every(
        clock, tickInterval, [this] { pushDiffs(); }, m_lifetime.token());
}

void WebBridge::detach() {
    m_timer.cancel();
    m_timer = {};
    m_lastSent.clear();
    m_page = nullptr;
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
    handle(cmd.toString(), body);
}

namespace {
// QJsonObject keeps its keys sorted, so equal snapshots give equal texts.
QString messageText(const QString& event, const QJsonValue& data) {
    const QJsonObject message{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QString eventName(int slow) {
    static const std::array<QString, 4> names{QStringLiteral("history"), QStringLiteral("notes"), QStringLiteral("dict"),
                                              QStringLiteral("config")};
    return names.at(size_t(slow));
}
} // namespace

void WebBridge::push(const QString& event, const QJsonValue& data, bool force) {
    if (m_page)
        pushText(event, messageText(event, data), force);
}

void WebBridge::pushText(const QString& event, const QString& text, bool force) {
    if (!m_page || text.isEmpty())
        return;
    if (!force && m_lastSent.value(event) == text && m_lastSent.contains(event))
        return;
    m_lastSent.insert(event, text);
    m_page->evaluate(QStringLiteral("window.zelkReceive && window.zelkReceive(") + text + QLatin1Char(')'));
}

void WebBridge::pushDiffs() {
    if (!m_page)
        return;
    push(QStringLiteral("state"), stateData());
    push(QStringLiteral("caption"), captionData());
    push(QStringLiteral("receipt"), receiptData());
    push(QStringLiteral("stats"), statsData());
    push(QStringLiteral("prefs"), prefsData());

    const auto stats = m_lastSent.constFind(QStringLiteral("stats"));
    const auto dirty = m_lastSent.constFind(QStringLiteral("stats-dirty"));
    const bool statsPresent = stats != m_lastSent.constEnd();
    const bool dirtyPresent = dirty != m_lastSent.constEnd();
    if (statsPresent != dirtyPresent || (statsPresent && *stats != *dirty)) {
        push(QStringLiteral("activity"), activityData(), true);
        if (statsPresent)
            m_lastSent.insert(QStringLiteral("stats-dirty"), m_lastSent.value(QStringLiteral("stats")));
        else
            m_lastSent.remove(QStringLiteral("stats-dirty"));
    }

    const MainPage page = m_deps.router->page();
    push(QStringLiteral("nav"), QJsonObject{{QStringLiteral("panel"), rawValue(page)}});
    if (page == MainPage::settings && m_lastPage != MainPage::settings) {
        refreshMicList();
        refreshCloudIfStale();
    }
    m_lastPage = page;
    ++m_slowTick;
    if (m_slowTick % slowEvery == 0) {
        if (m_slowTick % (slowEvery * configRecheckSlowTicks) == 0)
            markStale(Slow::config);
        for (Slow which : {Slow::history, Slow::notes, Slow::dict, Slow::config})
            pushText(eventName(int(which)), kept(which).message);
    }
}

void WebBridge::markAllStale() {
    for (Kept& k : m_kept)
        k.stale = true;
}

const WebBridge::Kept& WebBridge::kept(Slow which) {
    Kept& k = m_kept[size_t(which)];
    if (which == Slow::history) {
        const HistoryKey key{m_deps.history->revision(), m_historyQuery, Settings::saveHistory()};
        if (key != m_historyKey) {
            m_historyKey = key;
            k.stale = true;
        }
    } else if (which == Slow::config) {
        const PreferenceStore& prefs = Settings::defaults();
        const ConfigKey key{&prefs, prefs.revision(), m_deps.services.cloud && m_deps.services.cloud->isRefreshing()};
        if (key != m_configKey) {
            m_configKey = key;
            k.stale = true;
        }
    }
    if (!k.stale)
        return k;
    switch (which) {
    case Slow::history: k.data = historyData(); break;
    case Slow::notes: k.data = notesData(); break;
    case Slow::dict: k.data = dictData(); break;
    case Slow::config: k.data = configData(); break;
    }
    k.message = messageText(eventName(int(which)), k.data);
    k.stale = false;
    return k;
}

void WebBridge::sendInit() {
    const QJsonObject init{
        {QStringLiteral("state"), stateData()},
        {QStringLiteral("caption"), captionData()},
        {QStringLiteral("receipt"), receiptData()},
        {QStringLiteral("stats"), statsData()},
        {QStringLiteral("activity"), activityData()},
        {QStringLiteral("prefs"), prefsData()},
        {QStringLiteral("history"), kept(Slow::history).data},
        {QStringLiteral("notes"), kept(Slow::notes).data},
        {QStringLiteral("dict"), kept(Slow::dict).data},
        {QStringLiteral("config"), kept(Slow::config).data},
        {QStringLiteral("nav"), QJsonObject{{QStringLiteral("panel"), rawValue(m_deps.router->page())}}},
    };
    push(QStringLiteral("init"), init, true);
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
                m_micList = devices;
                Q_EMIT micListChanged();
            },
            Qt::QueuedConnection);
    });
}

void WebBridge::handle(const QString& cmd, const QJsonObject& body) {
    const MainActions& actions = m_deps.actions;
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    if (cmd == QLatin1String("ready")) {
        m_lastSent.clear();
        markAllStale();
        sendInit();
        refreshCloudIfStale();
    } else if (cmd == QLatin1String("windowClose")) {
        if (m_page)
            m_page->closeWindow();
    } else if (cmd == QLatin1String("windowMini")) {
        if (m_page)
            m_page->minimizeWindow();
    } else if (cmd == QLatin1String("windowZoom")) {
        if (m_page)
            m_page->zoomWindow();
    } else if (cmd == QLatin1String("startDictation")) {
        call(actions.startDictation);
    } else if (cmd == QLatin1String("askRewrite")) {
        call(actions.askRewrite);
    } else if (cmd == QLatin1String("runDemo")) {
        call(actions.runDemo);
    } else if (cmd == QLatin1String("copyLast")) {
        if (const auto& last = m_deps.history->lastSession())
            putText(m_deps.services.clipboard, last->delivered);
    } else if (cmd == QLatin1String("copyText")) {
        const auto text = stringArg(body.value(QStringLiteral("text")));
        if (text && !text->isEmpty())
            putText(m_deps.services.clipboard, *text);
    } else if (cmd == QLatin1String("historyClear")) {
        m_deps.history->clear();
    } else if (cmd == QLatin1String("historySearch")) {
        const QString query = stringArg(body.value(QStringLiteral("query"))).value_or(QString());
        m_historyQuery = text::graphemePrefix(query, queryCharacters);
        pushText(QStringLiteral("history"), kept(Slow::history).message);
    } else if (cmd == QLatin1String("noteToggle")) {
        const auto id = idArg(body.value(QStringLiteral("id")));
        const QJsonValue done = body.value(QStringLiteral("done"));
        if (id)
            m_deps.notes->setDone(*id, done.isBool() ? done.toBool() : true);
    } else if (cmd == QLatin1String("noteDelete")) {
        if (const auto id = idArg(body.value(QStringLiteral("id"))))
            m_deps.notes->remove(*id);
    } else if (cmd == QLatin1String("notesClearDone")) {
        m_deps.notes->clearDone();
    } else if (cmd == QLatin1String("notesExport")) {
        putText(m_deps.services.clipboard, m_deps.notes->exportMarkdown());
    } else if (cmd == QLatin1String("dictSet")) {
        const QJsonValue terms = body.value(QStringLiteral("terms"));
        // A malformed list must not wipe the user's dictionary.
        if (!terms.isArray())
            return;
        QStringList list;
        for (const QJsonValue& t : terms.toArray()) {
            if (t.isString())
                list << t.toString();
        }
        const QStringList previous = m_deps.dictionary->terms();
        m_deps.dictionary->replaceAll(list);
        m_deps.suggestions->forgetRemoved(previous, m_deps.dictionary->terms());
        call(actions.dictionaryChanged);
    } else if (cmd == QLatin1String("dictForget")) {
        const auto entry = stringArg(body.value(QStringLiteral("entry")));
        if (!entry || entry->isEmpty())
            return;
        m_deps.suggestions->forget(*entry);
        m_deps.dictionary->remove(*entry);
        call(actions.dictionaryChanged);
    } else if (cmd == QLatin1String("dictAccept")) {
        const auto entry = stringArg(body.value(QStringLiteral("entry")));
        if (entry && !entry->isEmpty() && actions.acceptSuggestion)
            actions.acceptSuggestion(*entry);
    } else if (cmd == QLatin1String("dictDismiss")) {
        const auto entry = stringArg(body.value(QStringLiteral("entry")));
        if (entry && !entry->isEmpty())
            m_deps.suggestions->dismiss(*entry);
    } else if (cmd == QLatin1String("localModelDownload")) {
        if (m_deps.services.localEngine)
            m_deps.services.localEngine->startDownload();
    } else if (cmd == QLatin1String("asrModelDownload")) {
        if (ASRModelDownloader* dl = m_deps.services.asrDownloader; dl && !dl->isBusy()) {
            m_modelsInstalling.clear();
            for (const auto& m : dl->missing())
                m_modelsInstalling << m.name;
            dl->start();
        }
    } else if (cmd == QLatin1String("asrModelUse")) {
        useModel(body);
    } else if (cmd == QLatin1String("asrModelInstall")) {
        installModel(body);
    } else if (cmd == QLatin1String("setStartAtLogin")) {
        const QJsonValue value = body.value(QStringLiteral("value"));
        if (m_deps.services.setStartAtLogin && (value.isBool() || value.isDouble()))
            m_deps.services.setStartAtLogin(boolArg(value));
        markStale(Slow::config);
    } else if (cmd == QLatin1String("cloudPolishRefresh")) {
        if (auto* cloud = m_deps.services.cloud) {
            cloud->clearNotice();
            cloud->refreshIfStale(Duration::zero());
        }
    } else if (cmd == QLatin1String("setPref")) {
        if (const auto key = stringArg(body.value(QStringLiteral("key"))))
            applyPref(*key, body.value(QStringLiteral("value")));
        push(QStringLiteral("prefs"), prefsData(), true);
    } else if (cmd == QLatin1String("checkUpdate")) {
        call(m_deps.services.checkForUpdates);
    } else if (cmd == QLatin1String("openPage")) {
        const auto raw = stringArg(body.value(QStringLiteral("page")));
        if (const auto page = raw ? mainPageFromRaw(*raw) : std::nullopt)
            m_deps.router->setPage(*page);
    } else {
        qCInfo(Log::app).noquote() << QStringLiteral("WebBridge 未知命令：%1").arg(cmd);
    }
}

// Only a model whose folder is complete can be chosen here: the page offers
// the download for the others.
void WebBridge::useModel(const QJsonObject& body) {
    const auto roleName = stringArg(body.value(QStringLiteral("role")));
    const auto name = stringArg(body.value(QStringLiteral("name")));
    const auto role = roleName ? modelRoleFromName(*roleName) : std::nullopt;
    if (!role || !name)
        return;
    const auto entry = ModelCatalogue::installed().find(*name);
    if (entry && ASRModelDownloader::isInstalled(RecognitionModel::from(*entry)))
        ModelLocator::choose(*role, *name); // which checks the role
}

void WebBridge::installModel(const QJsonObject& body) {
    ASRModelDownloader* dl = m_deps.services.asrDownloader;
    const auto name = stringArg(body.value(QStringLiteral("name")));
    if (!dl || !name || dl->isBusy())
        return;
    const auto entry = ModelCatalogue::installed().find(*name);
    if (!entry)
        return;
    const RecognitionModel model = RecognitionModel::from(*entry);
    if (ASRModelDownloader::isInstalled(model))
        return;
    m_modelsInstalling = {*name};
    dl->start({model});
}

void WebBridge::applyHotkey(const QString& key, const QString& otherKey, const QJsonValue& value) {
    const auto code = integerArg(value);
    if (!code)
        return;
    const auto& options = HotkeyOption::all();
    if (std::none_of(options.begin(), options.end(), [&](const auto& o) { return o.keyCode == *code; }))
        return;
    PreferenceStore& prefs = Settings::defaults();
    const qint64 old = key == Settings::Key::toggleKey ? Settings::toggleKey() : Settings::askKey();
    const qint64 other = otherKey == Settings::Key::toggleKey ? Settings::toggleKey() : Settings::askKey();
    if (other == *code)
        prefs.setValue(otherKey, old);
    prefs.setValue(key, *code);
    if (m_deps.actions.hotkeyChanged)
        m_deps.actions.hotkeyChanged();
}

void WebBridge::applyPref(const QString& key, const QJsonValue& value) {
    using namespace Settings;
    PreferenceStore& prefs = defaults();
    if (key == QLatin1String("orbStyle")) {
        const auto n = integerArg(value);
        if (n && *n >= 1 && *n <= orbStyleCount)
            prefs.setValue(Key::orbStyle, *n);
    } else if (key == QLatin1String("toggleKey")) {
        applyHotkey(Key::toggleKey, Key::askKey, value);
    } else if (key == QLatin1String("askKey")) {
        applyHotkey(Key::askKey, Key::toggleKey, value);
    } else if (key == QLatin1String("mode")) {
        const auto raw = stringArg(value);
        if (const auto mode = raw ? polishModeFromRaw(*raw) : std::nullopt)
            setMode(*mode);
    } else if (key == QLatin1String("tone")) {
        const auto n = integerArg(value);
        if (n && toneLevelFromRaw(*n))
            prefs.setValue(Key::toneLevel, *n);
    } else if (key == QLatin1String("translateTarget")) {
        const auto text = stringArg(value);
        if (text && !text->isEmpty())
            prefs.setValue(Key::translateTarget, *text);
    } else if (key == QLatin1String("micDevice")) {
        if (const auto text = stringArg(value))
            prefs.setValue(Key::micDeviceUID, *text);
    } else if (key == QLatin1String("appLanguage")) {
        const auto text = stringArg(value);
        if (text && (*text == QLatin1String("auto") || *text == QLatin1String("zh") || *text == QLatin1String("en")))
            prefs.setValue(Key::appLanguage, *text);
    } else if (key == QLatin1String("cleanSpeech")) {
        const bool on = boolArg(value);
        prefs.setValue(Key::skipPolish, !on);
        if (on)
            prefs.setValue(Key::mode, QStringLiteral("clean"));
    } else if (key == QLatin1String("writtenTone")) {
        prefs.setValue(Key::toneLevel, boolArg(value) ? rawValue(ToneLevel::written) : rawValue(ToneLevel::natural));
    } else if (key == QLatin1String("crystalDark")) {
        const bool dark = boolArg(value);
        m_deps.router->setCrystalDark(dark);
        prefs.setValue(Key::crystalDark, dark);
    } else if (key == QLatin1String("autoMode")) {
        prefs.setValue(Key::autoMode, boolArg(value));
    } else if (key == QLatin1String("learnWords")) {
        const auto text = stringArg(value);
        if (text && (*text == QLatin1String("off") || *text == QLatin1String("auto") || *text == QLatin1String("suggest")))
            prefs.setValue(Key::learnWords, *text == QLatin1String("off") ? QStringLiteral("off") : QStringLiteral("auto"));
    } else if (key == QLatin1String("builtinLexicon") || key == QLatin1String("saveHistory") ||
               key == QLatin1String("onboardingDone")) {
        prefs.setValue(key, boolArg(value));
    } else if (key == QLatin1String("localPolish")) {
        const SystemInfo* system = m_deps.services.system;
        if (system && system->physicalMemory() >= localPolishMemory)
            prefs.setValue(Key::localPolish, boolArg(value));
    } else if (key == QLatin1String("cloudPolish")) {
        prefs.setValue(Key::cloudPolishUserDisabled, !boolArg(value));
        if (m_deps.services.cloud)
            m_deps.services.cloud->clearNotice();
    }
    // "cloudModel", "cloudPolishModel" and unknown keys are ignored.
}

QJsonObject WebBridge::stateData() const {
    const AppState& state = *m_deps.state;
    QJsonObject out{{QStringLiteral("level"), double(state.audioLevel())}};
    const SessionState& s = state.session();
    if (const auto* rec = s.as<SessionState::Recording>()) {
        out.insert(QStringLiteral("phase"), QStringLiteral("recording"));
        out.insert(QStringLiteral("startedAt"), double(rec->startedAt.toMSecsSinceEpoch()) / 1000.0);
    } else if (const auto* ref = s.as<SessionState::Refining>()) {
        out.insert(QStringLiteral("phase"), QStringLiteral("refining"));
        out.insert(QStringLiteral("message"), rawValue(ref->stage));
    } else if (const auto* done = s.as<SessionState::Done>()) {
        out.insert(QStringLiteral("phase"), QStringLiteral("done"));
        out.insert(QStringLiteral("message"), done->summary);
    } else if (const auto* err = s.as<SessionState::Error>()) {
        out.insert(QStringLiteral("phase"), QStringLiteral("error"));
        out.insert(QStringLiteral("message"), err->message);
    } else {
        out.insert(QStringLiteral("phase"), QStringLiteral("idle"));
    }
    return out;
}

QJsonObject WebBridge::captionData() const {
    const CaptionText& c = m_deps.state->caption();
    return {{QStringLiteral("committed"), c.committed}, {QStringLiteral("pending"), c.pending}};
}

QJsonObject WebBridge::receiptData() const {
    const auto& last = m_deps.history->lastSession();
    if (!last)
        return {{QStringLiteral("empty"), true}};
    const ToneLevel tone = currentToneLevel();
    const bool toneSet = Settings::defaults().contains(Settings::Key::toneLevel);
    return {
        {QStringLiteral("text"), last->delivered},
        {QStringLiteral("app"), last->appName},
        {QStringLiteral("time"), localTime(last->createdAt, "%H:%M")},
        {QStringLiteral("chars"), double(text::graphemeCount(last->delivered))},
        {QStringLiteral("mode"), PolishModeLabels::storedLabel(last->mode)},
        {QStringLiteral("tone"), toneSet && tone != ToneLevel::natural ? label(tone) : QString()},
    };
}

const WebBridge::Figures& WebBridge::figures() const {
    const Clock& clock = m_deps.services.clock ? *m_deps.services.clock : Clock::shared();
    const QDate today = clock.wallNow().toLocalTime().date();
    const quint64 revision = m_deps.history->revision();
    if (m_figures && m_figures->revision == revision && m_figures->today == today)
        return *m_figures;

    const HistoryStore::Stats stats = m_deps.history->stats();
    const QMap<QDate, HistoryStore::DayActivity> activity = m_deps.history->dailyActivity(activityDays);
    qint64 activeDays = 0;
    for (const auto& day : activity) {
        if (day.chars >= 1)
            ++activeDays;
    }
    auto active = [&](const QDate& d) {
        const auto it = activity.constFind(d);
        return it != activity.constEnd() && it->chars >= 1;
    };
    // Today may simply not have started yet: count from yesterday then.
    QDate day = activity.contains(today) ? today : today.addDays(-1);
    qint64 streak = 0;
    while (active(day)) {
        ++streak;
        day = day.addDays(-1);
    }
    const QJsonObject json{
        {QStringLiteral("todayChars"), double(stats.todayChars)},
        {QStringLiteral("totalChars"), double(stats.totalChars)},
        {QStringLiteral("totalCount"), double(stats.totalCount)},
        {QStringLiteral("totalMinutes"), double(qint64(stats.totalSeconds / 60))},
        {QStringLiteral("activeDays"), double(activeDays)},
        {QStringLiteral("streak"), double(streak)},
    };
    m_figures = Figures{revision, today, activity, json};
    return *m_figures;
}

QJsonObject WebBridge::statsData() const { return figures().stats; }

QJsonObject WebBridge::activityData() const {
    QJsonArray days;
    // QMap iterates in ascending date order.
    const auto& activity = figures().days;
    for (auto it = activity.constBegin(); it != activity.constEnd(); ++it) {
        days.append(QJsonObject{{QStringLiteral("date"), it.key().toString(QStringLiteral("yyyy-MM-dd"))},
                                {QStringLiteral("chars"), double(it->chars)},
                                {QStringLiteral("count"), double(it->count)}});
    }
    return {{QStringLiteral("days"), days}};
}

namespace {

struct Routes {
    QList<PolishRoute> routes;
    bool localUnsupported = false;
};

Routes currentRoutes(const MainServices& services) {
    if (!services.cloud || !services.localEngine)
        return {};
    const PolishMode mode = Settings::mode();
    return {PolishSource::currentRoutes(mode, std::nullopt, *services.cloud, *services.localEngine),
            PolishSource::currentLocalModeUnsupported(mode, std::nullopt, *services.cloud)};
}

} // namespace

QJsonObject WebBridge::prefsData() const {
    const Routes r = currentRoutes(m_deps.services);
    return {
        {QStringLiteral("cleanSpeech"), !Settings::skipPolish()},
        {QStringLiteral("writtenTone"), currentToneLevel() == ToneLevel::written},
        {QStringLiteral("crystalDark"), Settings::crystalDark()},
        {QStringLiteral("orbStyle"), Settings::orbStyle()},
        {QStringLiteral("hotkeyTalk"), HotkeyOption::displayLabel(Settings::toggleKey())},
        {QStringLiteral("hotkeyAsk"), HotkeyOption::displayLabel(Settings::askKey())},
        {QStringLiteral("cloudReady"), !r.routes.isEmpty()},
        {QStringLiteral("sourceLabel"), PolishSource::priorityLabel(r.routes, r.localUnsupported)},
    };
}

QJsonObject WebBridge::historyData() const {
    const QString query = text::trimmedWhitespaceAndNewlines(m_historyQuery);
    const QList<HistoryEntry> entries =
        query.isEmpty() ? m_deps.history->recent().mid(0, recentShown) : m_deps.history->search(query, historySearchLimit);
    QJsonArray items;
    for (const HistoryEntry& e : entries) {
        items.append(QJsonObject{
            {QStringLiteral("id"), double(e.id)},
            {QStringLiteral("time"), localTime(e.createdAt, "%m-%d %H:%M")},
            {QStringLiteral("app"), e.appName},
            {QStringLiteral("mode"), PolishModeLabels::storedLabel(e.mode)},
            {QStringLiteral("text"), e.delivered},
            {QStringLiteral("raw"), e.draft},
            {QStringLiteral("source"), canonicalPolishSource(e.polishSource)},
            {QStringLiteral("original"), e.original},
        });
    }
    return {{QStringLiteral("items"), items},
            {QStringLiteral("saveHistory"), Settings::saveHistory()},
            {QStringLiteral("query"), query}};
}

QJsonObject WebBridge::notesData() const {
    QJsonArray items;
    for (const NoteEntry& n : m_deps.notes->items()) {
        items.append(QJsonObject{
            {QStringLiteral("id"), double(n.id)},
            {QStringLiteral("kind"), n.kind == NoteKind::task ? QStringLiteral("task") : QStringLiteral("note")},
            {QStringLiteral("time"), localTime(n.createdAt, "%m-%d %H:%M")},
            {QStringLiteral("text"), n.text},
            {QStringLiteral("done"), n.done},
        });
    }
    return {{QStringLiteral("items"), items}};
}

QJsonObject WebBridge::dictData() const {
    QList<WordSuggestionStore::Item> learned = m_deps.suggestions->learned();
    std::stable_sort(learned.begin(), learned.end(), [](const auto& a, const auto& b) { return a.time > b.time; });
    return {{QStringLiteral("terms"), QJsonArray::fromStringList(m_deps.dictionary->terms())},
            {QStringLiteral("suggestions"), itemsOf(m_deps.suggestions->pending())},
            {QStringLiteral("learned"), itemsOf(learned)}};
}

QJsonObject WebBridge::sourceData() const {
    const Routes r = currentRoutes(m_deps.services);
    QString remaining;
    const CloudPolishService* cloud = m_deps.services.cloud;
    if (cloud && r.routes.contains(PolishRoute::official) && cloud->status()) {
        const CloudPolishStatus& s = *cloud->status();
        std::optional<qint64> n;
        if (s.lastRemaining)
            n = std::max<qint64>(0, *s.lastRemaining);
        else if (s.quota >= 1)
            n = std::max<qint64>(0, s.quota - s.used);
        if (n)
            remaining = QStringLiteral("本月剩余 %1 次").arg(*n);
    }
    return {{QStringLiteral("label"), PolishSource::priorityLabel(r.routes, r.localUnsupported)},
            {QStringLiteral("remaining"), remaining}};
}

QJsonObject WebBridge::cloudPolishData() const {
    const CloudPolishService* cloud = m_deps.services.cloud;
    if (!cloud || !cloud->status())
        return {{QStringLiteral("visible"), false}};
    const CloudPolishStatus& s = *cloud->status();
    return {
        {QStringLiteral("visible"), true},
        {QStringLiteral("showToggle"), true},
        {QStringLiteral("enabled"), !Settings::cloudPolishUserDisabled()},
        {QStringLiteral("active"), s.active},
        {QStringLiteral("line"), cloudStatusLine(s)},
        {QStringLiteral("notice"), cloud->notice().value_or(QString())},
        {QStringLiteral("busy"), cloud->isRefreshing()},
    };
}

QJsonObject WebBridge::configData() const {
    const MainServices& sv = m_deps.services;
    QJsonArray mics;
    for (const auto& d : m_micList)
        mics.append(QJsonObject{
            {QStringLiteral("uid"), d.uid}, {QStringLiteral("name"), d.name}, {QStringLiteral("bluetooth"), d.isBluetooth}});
    QJsonArray hotkeys;
    for (const auto& o : HotkeyOption::all())
        hotkeys.append(QJsonObject{{QStringLiteral("code"), double(o.keyCode)},
                                   {QStringLiteral("label"), HotkeyOption::displayLabel(o.keyCode)}});
    QJsonArray modes;
    for (PolishMode m : allPolishModes)
        modes.append(QJsonObject{{QStringLiteral("value"), rawValue(m)}, {QStringLiteral("label"), label(m)}});
    QJsonArray tones;
    for (ToneLevel t : allToneLevels)
        tones.append(QJsonObject{{QStringLiteral("value"), rawValue(t)}, {QStringLiteral("label"), label(t)}});

    const PreferenceStore& prefs = Settings::defaults();
    const auto storedTone = prefs.integer(Settings::Key::toneLevel);
    const int tone = storedTone && toneLevelFromRaw(*storedTone) ? int(*storedTone) : rawValue(ToneLevel::natural);
    const Routes r = currentRoutes(sv);

    QJsonObject out{
        {QStringLiteral("micDevice"), Settings::micDeviceUID().value_or(QString())},
        {QStringLiteral("micDevices"), mics},
        {QStringLiteral("appVersion"), sv.appVersion},
        {QStringLiteral("toggleKey"), Settings::toggleKey()},
        {QStringLiteral("askKey"), Settings::askKey()},
        {QStringLiteral("hotkeys"), hotkeys},
        {QStringLiteral("mode"), rawValue(Settings::mode())},
        {QStringLiteral("modes"), modes},
        {QStringLiteral("tone"), tone},
        {QStringLiteral("tones"), tones},
        {QStringLiteral("translateTarget"), Settings::translateTarget()},
        {QStringLiteral("autoMode"), Settings::autoMode()},
        {QStringLiteral("saveHistory"), Settings::saveHistory()},
        {QStringLiteral("learnWords"),
         Settings::learnWords() == Settings::LearnWords::off ? QStringLiteral("off") : QStringLiteral("auto")},
        {QStringLiteral("builtinLexicon"), Settings::builtinLexicon()},
        {QStringLiteral("orbStyle"), Settings::orbStyle()},
        {QStringLiteral("appLanguage"), prefs.string(Settings::Key::appLanguage).value_or(QStringLiteral("auto"))},
        {QStringLiteral("lang"), Settings::resolvedLanguage()},
        {QStringLiteral("cloudReady"), !r.routes.isEmpty()},
        {QStringLiteral("source"), sourceData()},
        {QStringLiteral("cloudPolish"), cloudPolishData()},
        {QStringLiteral("localPolish"), Settings::localPolish()},
        {QStringLiteral("onboardingRequests"), m_deps.router->onboardingRequests()},
    };

    if (const LocalPolishEngine* engine = sv.localEngine) {
        out.insert(QStringLiteral("localState"), engine->stateLabel());
        out.insert(QStringLiteral("localProgress"), engine->combinedProgress());
        out.insert(QStringLiteral("localSize"), engine->missingSizeLabel());
        out.insert(QStringLiteral("localSupported"), engine->isSupported());
        out.insert(QStringLiteral("localUnsupported"), engine->unsupportedMessage());
    } else {
        out.insert(QStringLiteral("localState"), QString());
        out.insert(QStringLiteral("localProgress"), -1);
        out.insert(QStringLiteral("localSize"), QString());
    }

    bool modelsMissing = false;
    QString asrState = QStringLiteral("ready"), asrDetail, asrSize;
    double asrProgress = 0;
    if (const ASRModelDownloader* dl = sv.asrDownloader) {
        modelsMissing = !dl->missing().isEmpty();
        asrProgress = dl->progress();
        asrSize = dl->missingSizeLabel();
        const auto phase = dl->phase();
        switch (phase.kind) {
        case ASRModelDownloader::Phase::Kind::downloading: asrState = QStringLiteral("downloading"); break;
        case ASRModelDownloader::Phase::Kind::extracting: asrState = QStringLiteral("extracting"); break;
        case ASRModelDownloader::Phase::Kind::failed:
            asrState = QStringLiteral("failed");
            asrDetail = phase.message;
            break;
        case ASRModelDownloader::Phase::Kind::idle:
            asrState = modelsMissing ? QStringLiteral("missing") : QStringLiteral("ready");
            break;
        }
    }
    out.insert(QStringLiteral("onboardingAuto"), !Settings::onboardingDone() && modelsMissing);
    out.insert(QStringLiteral("asrState"), asrState);
    out.insert(QStringLiteral("asrProgress"), asrProgress);
    out.insert(QStringLiteral("asrDetail"), asrDetail);
    out.insert(QStringLiteral("asrSize"), asrSize);
    out.insert(QStringLiteral("asrModels"), modelsData());
    const bool installing = sv.asrDownloader && sv.asrDownloader->isBusy();
    out.insert(QStringLiteral("asrInstalling"), QJsonArray::fromStringList(installing ? m_modelsInstalling : QStringList()));
    if (sv.startsAtLogin)
        out.insert(QStringLiteral("startAtLogin"), sv.startsAtLogin());
    return out;
}

// The catalogue per role: what each model is, whether its folder is complete
// and which one the recognisers use.
QJsonObject WebBridge::modelsData() const {
    const ModelCatalogue catalogue = ModelCatalogue::installed();
    QJsonObject out;
    for (ModelRole role : {ModelRole::streaming, ModelRole::finalPass}) {
        const auto inUse = ModelLocator::entryInUse(role);
        QJsonArray entries;
        for (const CatalogueEntry& e : catalogue.entries(role)) {
            entries.append(QJsonObject{
                {QStringLiteral("name"), e.name},
                {QStringLiteral("kind"), familyName(e.kind)},
                {QStringLiteral("languages"), QJsonArray::fromStringList(e.languages)},
                {QStringLiteral("size"), (e.bytesExact ? QString() : QStringLiteral("~")) + fileSizeLabel(e.bytes)},
                {QStringLiteral("installed"), ASRModelDownloader::isInstalled(RecognitionModel::from(e))},
                {QStringLiteral("inUse"), inUse && inUse->name == e.name},
                {QStringLiteral("isDefault"), e.isDefault},
            });
        }
        out.insert(modelRoleName(role), entries);
    }
    return out;
}

} // namespace zelk
