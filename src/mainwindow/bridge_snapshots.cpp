#include "mainwindow/bridge_snapshots.h"

#include "asr/asr_model_downloader.h"
#include "asr/model_listing.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/texts/polish.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "polish/cloud_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/polish_source.h"
#include "polish/route_choice.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/hotkey_option.h"

#include <QJsonArray>

#include <ctime>

namespace zelk {

QString eventName(Snapshot snapshot) {
    switch (snapshot) {
    case Snapshot::state: return QStringLiteral("state");
    case Snapshot::caption: return QStringLiteral("caption");
    case Snapshot::receipt: return QStringLiteral("receipt");
    case Snapshot::stats: return QStringLiteral("stats");
    case Snapshot::prefs: return QStringLiteral("prefs");
    case Snapshot::activity: return QStringLiteral("activity");
    case Snapshot::nav: return QStringLiteral("nav");
    case Snapshot::history: return QStringLiteral("history");
    case Snapshot::notes: return QStringLiteral("notes");
    case Snapshot::dict: return QStringLiteral("dict");
    case Snapshot::config: return QStringLiteral("config");
    }
    return {};
}

namespace Snapshots {

namespace {

// Formats in local time through the C library: QDateTime's own time-zone
// lookup per call made the 200-note snapshot cost most of its time.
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

QString cloudStatusLine(const CloudPolishStatus& status) {
    if (!status.active)
        return uiText(txt::polish::cloudStatusInactive);
    if (!status.availableInRegion)
        return uiText(txt::polish::cloudStatusRegion);
    if (status.quota >= 1) {
        const qint64 left = std::max<qint64>(0, status.lastRemaining.value_or(status.quota - status.used));
        return uiText(txt::polish::cloudStatusQuota{
            .left = QString::number(left), .quota = QString::number(status.quota), .used = QString::number(status.used)});
    }
    return uiText(txt::polish::cloudStatusOn);
}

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

// What polishes now, as the source line names it: the user's own endpoint or
// nothing when chosen, else the cloud and local engines in their order.
QString sourceLabel(const Routes& r) {
    if (!Settings::skipPolish()) {
        switch (PolishRouteChoice::chosen()) {
        case ChosenRoute::endpoint: return uiText(txt::polish::sourceEndpoint);
        case ChosenRoute::off: return uiText(txt::polish::sourceOriginal);
        case ChosenRoute::cloud:
        case ChosenRoute::local: break;
        }
    }
    return PolishSource::priorityLabel(r.routes, r.localUnsupported);
}

// A history row's source in the interface language; its stored (Chinese) text
// stays the key the page styles it by.
QString sourceText(const QString& canonical) {
    if (canonical == PolishSource::original)
        return uiText(txt::polish::sourceOriginal);
    if (canonical == PolishSource::local)
        return uiText(txt::polish::sourceLocal);
    if (canonical == PolishSource::endpoint)
        return uiText(txt::polish::sourceEndpoint);
    if (canonical == PolishSource::cloud)
        return uiText(txt::polish::sourceCloud);
    return canonical;
}

// The cloud counts as signed in once it told this account's status.
bool cloudSignedIn(const MainServices& services) { return services.cloud && services.cloud->status().has_value(); }

} // namespace

QJsonObject state(const AppState& state) {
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

QJsonObject caption(const AppState& state) {
    const CaptionText& c = state.caption();
    return {{QStringLiteral("committed"), c.committed}, {QStringLiteral("pending"), c.pending}};
}

QJsonObject receipt(const std::optional<HistoryEntry>& last) {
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

Figures figures(const HistoryStore& history, const QDate& today) {
    const HistoryStore::Stats stats = history.stats();
    const QMap<QDate, HistoryStore::DayActivity> activity = history.dailyActivity(activityDays);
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
    QJsonArray days;
    // QMap iterates in ascending date order.
    for (auto it = activity.constBegin(); it != activity.constEnd(); ++it) {
        days.append(QJsonObject{{QStringLiteral("date"), it.key().toString(QStringLiteral("yyyy-MM-dd"))},
                                {QStringLiteral("chars"), double(it->chars)},
                                {QStringLiteral("count"), double(it->count)}});
    }
    return {QJsonObject{
                {QStringLiteral("todayChars"), double(stats.todayChars)},
                {QStringLiteral("totalChars"), double(stats.totalChars)},
                {QStringLiteral("totalCount"), double(stats.totalCount)},
                {QStringLiteral("totalMinutes"), double(qint64(stats.totalSeconds / 60))},
                {QStringLiteral("activeDays"), double(activeDays)},
                {QStringLiteral("streak"), double(streak)},
            },
            QJsonObject{{QStringLiteral("days"), days}}};
}

QJsonObject prefs(const MainServices& services) {
    const Routes r = currentRoutes(services);
    return {
        {QStringLiteral("cleanSpeech"), !Settings::skipPolish()},
        {QStringLiteral("writtenTone"), currentToneLevel() == ToneLevel::written},
        {QStringLiteral("crystalDark"), Settings::crystalDark()},
        {QStringLiteral("orbStyle"), Settings::orbStyle()},
        {QStringLiteral("hotkeyTalk"), HotkeyOption::displayLabel(Settings::toggleKey())},
        {QStringLiteral("hotkeyAsk"), HotkeyOption::displayLabel(Settings::askKey())},
        {QStringLiteral("cloudReady"), !r.routes.isEmpty()},
        {QStringLiteral("sourceLabel"), sourceLabel(r)},
    };
}

QJsonObject nav(MainPage page) { return {{QStringLiteral("panel"), rawValue(page)}}; }

QJsonObject history(const HistoryStore& history, const QString& historyQuery, int shown) {
    const QString query = text::trimmedWhitespaceAndNewlines(historyQuery);
    const HistoryStore::Page page = history.searchPage(query, 0, shown);
    // The store keeps at most one full page of the largest size: counting is reading it.
    const qsizetype total =
        page.more ? history.searchPage(query, 0, HistoryStore::searchLimit).entries.size() : page.entries.size();
    QJsonArray items;
    for (const HistoryEntry& e : page.entries) {
        const QString source = canonicalPolishSource(e.polishSource);
        items.append(QJsonObject{
            {QStringLiteral("id"), double(e.id)},
            {QStringLiteral("time"), localTime(e.createdAt, "%m-%d %H:%M")},
            {QStringLiteral("app"), e.appName},
            {QStringLiteral("mode"), PolishModeLabels::storedLabel(e.mode)},
            {QStringLiteral("text"), e.delivered},
            {QStringLiteral("raw"), e.draft},
            {QStringLiteral("source"), source},
            {QStringLiteral("sourceLabel"), sourceText(source)},
            {QStringLiteral("original"), e.original},
        });
    }
    return {{QStringLiteral("items"), items},
            {QStringLiteral("total"), double(total)},
            {QStringLiteral("saveHistory"), Settings::saveHistory()},
            {QStringLiteral("query"), query}};
}

QJsonObject notes(const NotesStore& notes) {
    QJsonArray items;
    for (const NoteEntry& n : notes.items()) {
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

QJsonObject dict(const PersonalDictionary& dictionary, const WordSuggestionStore& suggestions) {
    QList<WordSuggestionStore::Item> learned = suggestions.learned();
    std::stable_sort(learned.begin(), learned.end(), [](const auto& a, const auto& b) { return a.time > b.time; });
    return {{QStringLiteral("terms"), QJsonArray::fromStringList(dictionary.terms())},
            {QStringLiteral("suggestions"), itemsOf(suggestions.pending())},
            {QStringLiteral("learned"), itemsOf(learned)}};
}

QJsonObject source(const MainServices& services) {
    const Routes r = currentRoutes(services);
    QString remaining;
    const CloudPolishService* cloud = services.cloud;
    if (cloud && r.routes.contains(PolishRoute::official) && cloud->status()) {
        const CloudPolishStatus& s = *cloud->status();
        std::optional<qint64> n;
        if (s.lastRemaining)
            n = std::max<qint64>(0, *s.lastRemaining);
        else if (s.quota >= 1)
            n = std::max<qint64>(0, s.quota - s.used);
        if (n)
            remaining = uiText(txt::polish::cloudRemaining{.count = QString::number(*n)});
    }
    return {{QStringLiteral("label"), sourceLabel(r)}, {QStringLiteral("remaining"), remaining}};
}

QJsonObject cloudPolish(const MainServices& services) {
    const CloudPolishService* cloud = services.cloud;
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

QJsonObject polishRoute(const MainServices& services) {
    const bool signedIn = cloudSignedIn(services);
    const bool localSupported = services.localEngine && services.localEngine->isSupported();
    const ChosenRoute now = PolishRouteChoice::effective(signedIn, localSupported);
    QJsonArray choices;
    for (const auto& offer : PolishRouteChoice::offers(signedIn, localSupported))
        choices.append(QJsonObject{{QStringLiteral("value"), PolishRouteChoice::rawValue(offer.route)},
                                   {QStringLiteral("label"), PolishRouteChoice::label(offer.route)},
                                   {QStringLiteral("available"), offer.available}});
    return {{QStringLiteral("current"), PolishRouteChoice::rawValue(now)},
            {QStringLiteral("label"), PolishRouteChoice::label(now)},
            {QStringLiteral("choices"), choices}};
}

QJsonObject models() {
    const ModelCatalogue catalogue = ModelCatalogue::installed();
    QJsonObject out;
    for (ModelRole role : {ModelRole::streaming, ModelRole::finalPass}) {
        QJsonArray entries;
        for (const ModelListing::Listed& m : ModelListing::list(catalogue, role)) {
            entries.append(QJsonObject{
                {QStringLiteral("name"), m.entry.name},
                {QStringLiteral("kind"), familyName(m.entry.kind)},
                {QStringLiteral("languages"), QJsonArray::fromStringList(m.entry.languages)},
                {QStringLiteral("size"), ModelListing::sizeText(m.entry)},
                {QStringLiteral("installed"), m.present},
                {QStringLiteral("inUse"), m.inUse},
                {QStringLiteral("isDefault"), m.entry.isDefault},
            });
        }
        out.insert(modelRoleName(role), entries);
    }
    return out;
}

QJsonObject config(const MainDeps& deps, const BridgeInputs& inputs) {
    const MainServices& sv = deps.services;
    QJsonArray mics;
    for (const auto& d : inputs.micList)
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
        {QStringLiteral("source"), source(sv)},
        {QStringLiteral("cloudPolish"), cloudPolish(sv)},
        {QStringLiteral("polishRoute"), polishRoute(sv)},
        {QStringLiteral("localPolish"), Settings::localPolish()},
        {QStringLiteral("onboardingRequests"), deps.router->onboardingRequests()},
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
    out.insert(QStringLiteral("asrModels"), models());
    const bool installing = sv.asrDownloader && sv.asrDownloader->isBusy();
    out.insert(QStringLiteral("asrInstalling"), QJsonArray::fromStringList(installing ? inputs.modelsInstalling : QStringList()));
    // Which model a failure belongs to, so the page shows it (and its Retry) on that model.
    out.insert(QStringLiteral("asrFailedModel"), sv.asrDownloader ? sv.asrDownloader->phase().model : QString());
    if (const auto transfer = sv.asrDownloader ? sv.asrDownloader->transfer() : std::nullopt)
        out.insert(QStringLiteral("asrTransfer"), QJsonObject{{QStringLiteral("model"), transfer->model},
                                                              {QStringLiteral("received"), double(transfer->received)},
                                                              {QStringLiteral("total"), double(transfer->total)}});
    if (sv.startsAtLogin)
        out.insert(QStringLiteral("startAtLogin"), sv.startsAtLogin());
    return out;
}

} // namespace Snapshots

} // namespace zelk
