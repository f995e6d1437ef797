#include "mainwindow/bridge_commands.h"

#include "asr/asr_model_downloader.h"
#include "asr/model_catalogue.h"
#include "asr/model_listing.h"
#include "core/log.h"
#include "core/regular_file.h"
#include "core/texts/endpoint.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/bridge_args.h"
#include "mainwindow/bridge_prefs.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "mainwindow/web_page_sink.h"
#include "platform/clipboard.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"
#include "polish/endpoint_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/route_choice.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/text_injector.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zelk::BridgeCommands {

namespace {

using Args = const QJsonObject&;

void call(const std::function<void()>& f) {
    if (f)
        f();
}

void putText(const WebBridge& b, const QString& text) {
    if (Clipboard* clipboard = b.deps().services.clipboard)
        TextInjector::putOnClipboard(*clipboard, text);
}

template <void (WebPageSink::*Method)()>
void toWindow(WebBridge& b, Args) {
    if (WebPageSink* page = b.page())
        (page->*Method)();
}

std::optional<QString> entryArg(Args args) {
    auto entry = BridgeArgs::string(args.value(QStringLiteral("entry")), BridgeLimits::termChars);
    if (!entry || entry->isEmpty())
        return std::nullopt;
    return entry;
}

// The list as the dictionary would keep it, or nothing when it is malformed
// or beyond what the dictionary's reader takes back at the next start.
std::optional<QStringList> acceptedTerms(const QJsonValue& terms) {
    if (!terms.isArray() || terms.toArray().size() > BridgeLimits::terms)
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& t : terms.toArray()) {
        if (!t.isString())
            continue;
        if (t.toString().size() > BridgeLimits::termChars)
            return std::nullopt;
        list << t.toString();
    }
    list = PersonalDictionary::normalize(list);
    if (QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact).size() > fileCap::settings)
        return std::nullopt;
    return list;
}

void dictSet(WebBridge& b, Args args) {
    // A malformed list must not wipe the user's dictionary.
    if (const auto list = acceptedTerms(args.value(QStringLiteral("terms")))) {
        const MainDeps& d = b.deps();
        const QStringList previous = d.dictionary->terms();
        d.dictionary->replaceAll(*list);
        d.suggestions->forgetRemoved(previous, d.dictionary->terms());
        call(d.actions.dictionaryChanged);
    } else {
        qCInfo(Log::app).noquote() << QStringLiteral("主窗口的词典列表无效或过大，未保存");
    }
    // The page shows its own list until it hears back: what the dictionary kept.
    b.pushNow(Snapshot::dict, true);
}

bool isPending(const WebBridge& b, const QString& entry) {
    const auto& pending = b.deps().suggestions->pending();
    return std::any_of(pending.begin(), pending.end(), [&](const auto& item) { return item.entry == entry; });
}

// What the page can forget: a learned item, or a term of the dictionary.
bool isForgettable(const WebBridge& b, const QString& entry) {
    const auto& learned = b.deps().suggestions->learned();
    return std::any_of(learned.begin(), learned.end(), [&](const auto& item) { return item.entry == entry; }) ||
           b.deps().dictionary->terms().contains(entry, Qt::CaseInsensitive) || isPending(b, entry);
}

void asrModelDownload(WebBridge& b, Args) {
    ASRModelDownloader* dl = b.deps().services.asrDownloader;
    if (!dl || dl->isBusy())
        return;
    QStringList names;
    for (const auto& m : dl->missing())
        names << m.name;
    b.setModelsInstalling(names);
    dl->start();
}

void asrModelInstall(WebBridge& b, Args args) {
    ASRModelDownloader* dl = b.deps().services.asrDownloader;
    const auto name = BridgeArgs::string(args.value(QStringLiteral("name")));
    if (!dl || !name || dl->isBusy())
        return;
    const auto entry = ModelCatalogue::installed().find(*name);
    if (!entry)
        return;
    const RecognitionModel model = RecognitionModel::from(*entry);
    if (ASRModelDownloader::isInstalled(model))
        return;
    b.setModelsInstalling({*name});
    dl->start({model});
}

// Only a model whose folder is complete can be chosen here: the page offers
// the download for the others.
void asrModelUse(WebBridge& b, Args args) {
    const auto roleName = BridgeArgs::string(args.value(QStringLiteral("role")));
    const auto name = BridgeArgs::string(args.value(QStringLiteral("name")));
    const auto role = roleName ? modelRoleFromName(*roleName) : std::nullopt;
    if (role && name)
        ModelListing::choose(*role, *name, true);
    b.pushNow(Snapshot::config, true);
}

// Only a route that can polish now may be picked; "off" always can.
void polishRouteSet(WebBridge& b, Args args) {
    const auto raw = BridgeArgs::string(args.value(QStringLiteral("route")));
    const auto route = raw ? PolishRouteChoice::fromRaw(*raw) : std::nullopt;
    const MainServices& sv = b.deps().services;
    const bool signedIn = sv.cloud && sv.cloud->status().has_value();
    const bool localSupported = sv.localEngine && sv.localEngine->isSupported();
    for (const auto& offer : PolishRouteChoice::offers(signedIn, localSupported))
        if (offer.available && route == offer.route)
            PolishRouteChoice::select(offer.route);
    b.pushNow(Snapshot::prefs, true);
    b.pushNow(Snapshot::config, true);
}

std::optional<int> portArg(const QJsonValue& value) {
    const auto port = BridgeArgs::integer(value);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return int(*port);
}

// The form as `zelk polish setup` takes it: the address must pass the same
// checks (plain http only to this machine unless allowed), an empty key keeps
// the one stored for the same host.
void endpointSave(WebBridge& b, Args args) {
    if (!b.deps().services.endpoint)
        return;
    const auto url = BridgeArgs::string(args.value(QStringLiteral("url")), BridgePrefs::textChars);
    const auto model = BridgeArgs::string(args.value(QStringLiteral("model")), BridgeLimits::modelChars);
    const QJsonValue keyArg = args.value(QStringLiteral("key"));
    const auto key =
        keyArg.isUndefined() ? std::optional(QString()) : BridgeArgs::string(keyArg, CloudAccount::maxTokenLength + 1);
    const QJsonValue allowArg = args.value(QStringLiteral("allowHttp"));
    const auto allowHttp = allowArg.isUndefined() ? std::optional(false) : BridgeArgs::boolean(allowArg);
    if (!url || !model || !allowHttp)
        return;
    PolishEndpoint endpoint;
    endpoint.baseUrl = PolishEndpoint::parse(*url);
    endpoint.model = model->trimmed();
    endpoint.allowHttp = *allowHttp;
    if (const auto problem = PolishEndpoint::urlProblem(endpoint.baseUrl, endpoint.allowHttp))
        return b.endpoint().refuse(PolishEndpoint::describe(*problem));
    const QString trimmedKey = key ? key->trimmed() : QString();
    if (!key || (!trimmedKey.isEmpty() && EndpointPolishService::keyProblem(trimmedKey)))
        return b.endpoint().refuse(uiText(txt::endpoint::keyMalformed{.max = QString::number(CloudAccount::maxTokenLength)}));
    b.endpoint().save(endpoint, trimmedKey.isEmpty() ? std::nullopt : std::optional(trimmedKey));
}

// One click on a model of a server found on loopback: only a loopback address is built.
void endpointUseServer(WebBridge& b, Args args) {
    const auto port = portArg(args.value(QStringLiteral("port")));
    const auto model = BridgeArgs::string(args.value(QStringLiteral("model")), BridgeLimits::modelChars);
    if (!b.deps().services.endpoint || !port || !model || model->trimmed().isEmpty())
        return;
    b.endpoint().save({EndpointDiscovery::loopbackBase(*port), model->trimmed(), false}, std::nullopt);
}

void endpointScan(WebBridge& b, Args args) {
    const QJsonValue portValue = args.value(QStringLiteral("port"));
    if (portValue.isUndefined() || portValue.isNull())
        return b.endpoint().scan();
    if (const auto port = portArg(portValue))
        b.endpoint().scan({*port});
}

const QList<BridgeCommand> table{
    {QStringLiteral("ready"), [](WebBridge& b, Args) { b.pageReady(); }},
    {QStringLiteral("windowClose"), toWindow<&WebPageSink::closeWindow>},
    {QStringLiteral("windowMini"), toWindow<&WebPageSink::minimizeWindow>},
    {QStringLiteral("windowZoom"), toWindow<&WebPageSink::zoomWindow>},
    {QStringLiteral("startDictation"), [](WebBridge& b, Args) { call(b.deps().actions.startDictation); }},
    {QStringLiteral("askRewrite"), [](WebBridge& b, Args) { call(b.deps().actions.askRewrite); }},
    {QStringLiteral("runDemo"), [](WebBridge& b, Args) { call(b.deps().actions.runDemo); }},
    {QStringLiteral("copyLast"),
     [](WebBridge& b, Args) {
         if (const auto& last = b.deps().history->lastSession())
             putText(b, last->delivered);
     }},
    {QStringLiteral("copyText"),
     [](WebBridge& b, Args args) {
         const auto text = BridgeArgs::string(args.value(QStringLiteral("text")));
         if (text && !text->isEmpty())
             putText(b, *text);
     }},
    {QStringLiteral("historyClear"), [](WebBridge& b, Args) { b.deps().history->clear(); }},
    {QStringLiteral("historySearch"),
     [](WebBridge& b, Args args) {
         b.setHistoryQuery(BridgeArgs::string(args.value(QStringLiteral("query"))).value_or(QString()));
     }},
    {QStringLiteral("historyMore"), [](WebBridge& b, Args) { b.showMoreHistory(); }},
    {QStringLiteral("noteToggle"),
     [](WebBridge& b, Args args) {
         const auto id = BridgeArgs::id(args.value(QStringLiteral("id")));
         // Without "done" the note is done; a "done" that is no boolean says nothing.
         const QJsonValue doneArg = args.value(QStringLiteral("done"));
         const auto done = doneArg.isUndefined() ? std::optional(true) : BridgeArgs::boolean(doneArg);
         if (id && done)
             b.deps().notes->setDone(*id, *done);
     }},
    {QStringLiteral("noteDelete"),
     [](WebBridge& b, Args args) {
         if (const auto id = BridgeArgs::id(args.value(QStringLiteral("id"))))
             b.deps().notes->remove(*id);
     }},
    {QStringLiteral("notesClearDone"), [](WebBridge& b, Args) { b.deps().notes->clearDone(); }},
    {QStringLiteral("notesExport"), [](WebBridge& b, Args) { putText(b, b.deps().notes->exportMarkdown()); }},
    {QStringLiteral("dictSet"), dictSet},
    {QStringLiteral("dictForget"),
     [](WebBridge& b, Args args) {
         if (const auto entry = entryArg(args); entry && isForgettable(b, *entry)) {
             b.deps().suggestions->forget(*entry);
             b.deps().dictionary->remove(*entry);
             call(b.deps().actions.dictionaryChanged);
         }
     }},
    {QStringLiteral("dictAccept"),
     [](WebBridge& b, Args args) {
         const auto entry = entryArg(args);
         if (entry && isPending(b, *entry) && b.deps().actions.acceptSuggestion)
             b.deps().actions.acceptSuggestion(*entry);
     }},
    {QStringLiteral("dictDismiss"),
     [](WebBridge& b, Args args) {
         if (const auto entry = entryArg(args); entry && isPending(b, *entry))
             b.deps().suggestions->dismiss(*entry);
     }},
    {QStringLiteral("localModelDownload"),
     [](WebBridge& b, Args) {
         if (LocalPolishEngine* engine = b.deps().services.localEngine)
             engine->startDownload();
     }},
    {QStringLiteral("asrModelDownload"), asrModelDownload},
    {QStringLiteral("asrModelUse"), asrModelUse},
    {QStringLiteral("asrModelCancel"),
     [](WebBridge& b, Args) {
         if (ASRModelDownloader* dl = b.deps().services.asrDownloader)
             dl->cancel();
     }},
    {QStringLiteral("asrModelInstall"), asrModelInstall},
    {QStringLiteral("setStartAtLogin"),
     [](WebBridge& b, Args args) {
         const auto on = BridgeArgs::boolean(args.value(QStringLiteral("value")));
         if (const auto& set = b.deps().services.setStartAtLogin; set && on)
             set(*on);
         b.pushNow(Snapshot::config, true);
     }},
    {QStringLiteral("cloudPolishRefresh"),
     [](WebBridge& b, Args) {
         if (CloudPolishService* cloud = b.deps().services.cloud) {
             cloud->clearNotice();
             cloud->refreshIfStale(Duration::zero());
         }
     }},
    {QStringLiteral("polishRouteSet"), polishRouteSet},
    {QStringLiteral("endpointSave"), endpointSave},
    {QStringLiteral("endpointCheck"), [](WebBridge& b, Args) { b.endpoint().check(); }},
    {QStringLiteral("endpointForget"), [](WebBridge& b, Args) { b.endpoint().forget(); }},
    {QStringLiteral("endpointScan"), endpointScan},
    {QStringLiteral("endpointUseServer"), endpointUseServer},
    {QStringLiteral("setPref"),
     [](WebBridge& b, Args args) {
         if (const auto key = BridgeArgs::string(args.value(QStringLiteral("key"))))
             BridgePrefs::apply(*key, args.value(QStringLiteral("value")), b.deps());
         // The page showed the change already; the answer confirms or corrects it.
         b.pushNow(Snapshot::prefs, true);
         b.pushNow(Snapshot::config, true);
     }},
    {QStringLiteral("checkUpdate"), [](WebBridge& b, Args) { call(b.deps().services.checkForUpdates); }},
    {QStringLiteral("openPage"),
     [](WebBridge& b, Args args) {
         const auto raw = BridgeArgs::string(args.value(QStringLiteral("page")));
         if (const auto page = raw ? mainPageFromRaw(*raw) : std::nullopt)
             b.deps().router->setPage(*page);
     }},
};

} // namespace

const QList<BridgeCommand>& all() { return table; }

const BridgeCommand* find(const QString& name) {
    for (const BridgeCommand& c : table) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

} // namespace zelk::BridgeCommands
