#include "polish/endpoint_polish_service.h"

#include "core/log.h"
#include "core/settings.h"
#include "polish/cloud_account.h"
#include "polish/endpoint_prompts.h"
#include "polish/route_choice.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zelk {

namespace {

qint64 wholeMilliseconds(Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

} // namespace

EndpointPolishService::EndpointPolishService(SecretStore& store, Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_client(clock, this) {}

EndpointPolishService& EndpointPolishService::shared() {
    static KeychainSecretStore store;
    static EndpointPolishService service(store, Clock::shared());
    return service;
}

std::optional<QString> EndpointPolishService::keyProblem(const QString& key) {
    auto problem = CloudAccount::tokenProblem(key);
    if (problem)
        problem->replace(QLatin1String("token"), QLatin1String("key"));
    return problem;
}

Task<EndpointPolishService::Lookup> EndpointPolishService::readKey() {
    if (m_cached)
        co_return Lookup{false, m_cached};
    if (!Settings::defaults().boolean(hasKeyKey).value_or(false))
        co_return Lookup{};
    Task<SecretStore::ReadResult> reading = m_store.read(keyName);
    const SecretStore::ReadResult result = co_await std::move(reading);
    if (result.status == SecretStore::ReadStatus::failed)
        co_return Lookup{true, std::nullopt};
    if (result.status == SecretStore::ReadStatus::absent)
        co_return Lookup{};
    const QJsonObject o = QJsonDocument::fromJson(result.value.toUtf8()).object();
    StoredKey stored{o.value(QLatin1String("origin")).toString(), o.value(QLatin1String("key")).toString()};
    if (stored.origin.isEmpty() || keyProblem(stored.key)) {
        qCCritical(Log::app).noquote() << QStringLiteral("密钥环中的接口密钥格式无效，已忽略");
        co_return Lookup{};
    }
    m_cached = stored;
    co_return Lookup{false, stored};
}

Task<EndpointPolishService::KeyState> EndpointPolishService::keyState() {
    const auto endpoint = PolishEndpoint::load();
    Task<Lookup> reading = readKey();
    const Lookup lookup = co_await std::move(reading);
    if (lookup.failed)
        co_return KeyState::storeUnavailable;
    const bool matches = endpoint && lookup.stored && lookup.stored->origin == PolishEndpoint::origin(endpoint->baseUrl);
    co_return matches ? KeyState::present : KeyState::absent;
}

Task<bool> EndpointPolishService::configure(PolishEndpoint endpoint, std::optional<QString> key) {
    const QString origin = PolishEndpoint::origin(endpoint.baseUrl);
    PreferenceStore& prefs = Settings::defaults();
    if (key && !key->isEmpty()) {
        const QByteArray value = QJsonDocument(QJsonObject{{QStringLiteral("origin"), origin}, {QStringLiteral("key"), *key}})
                                     .toJson(QJsonDocument::Compact);
        m_cached.reset();
        Task<bool> writing = m_store.write(keyName, QString::fromUtf8(value));
        if (!co_await std::move(writing))
            co_return false;
        prefs.setValue(hasKeyKey, true);
        m_cached = StoredKey{origin, *key};
    } else {
        Task<Lookup> reading = readKey();
        const Lookup lookup = co_await std::move(reading);
        // A key given for another host never goes to this one.
        if (lookup.failed || (lookup.stored && lookup.stored->origin != origin)) {
            Task<bool> removing = m_store.remove(keyName);
            if (!co_await std::move(removing))
                co_return false;
            m_cached.reset();
            prefs.remove(hasKeyKey);
        }
    }
    endpoint.save();
    PolishRouteChoice::choose(ChosenRoute::endpoint);
    setLastFailure(std::nullopt);
    co_return true;
}

Task<EndpointPolishService::SetupResult> EndpointPolishService::setUp(PolishEndpoint endpoint, std::optional<QString> key) {
    const bool modelGiven = !endpoint.model.isEmpty();
    if (!modelGiven)
        endpoint.model = PolishEndpoint::load().value_or(PolishEndpoint{}).model;
    Task<bool> configuring = configure(endpoint, std::move(key));
    if (!co_await std::move(configuring))
        co_return SetupResult{false, endpoint, {}};
    Task<ModelsResult> listing = models();
    ModelsResult listed = co_await std::move(listing);
    if (!listed.failure && !modelGiven && !listed.models.isEmpty() && !listed.models.contains(endpoint.model)) {
        endpoint.model = listed.models.first();
        endpoint.save();
    }
    co_return SetupResult{true, endpoint, std::move(listed)};
}

Task<bool> EndpointPolishService::forget() {
    PolishEndpoint::forget();
    if (PolishRouteChoice::chosen() != ChosenRoute::off)
        Settings::defaults().remove(PolishRouteChoice::key);
    setLastFailure(std::nullopt);
    m_cached.reset();
    const bool hadKey = Settings::defaults().boolean(hasKeyKey).value_or(false);
    Settings::defaults().remove(hasKeyKey);
    if (!hadKey)
        co_return true;
    Task<bool> removing = m_store.remove(keyName);
    co_return co_await std::move(removing);
}

Task<EndpointPolishService::ChatResult>
EndpointPolishService::polish(CloudPolishRequest request, EndpointClient::TextCallback onText, CancellationToken cancel) {
    const auto endpoint = PolishEndpoint::load();
    auto failed = [this](Failure f) {
        setLastFailure(f);
        qCInfo(Log::app).noquote() << QStringLiteral("接口润色失败：%1").arg(EndpointContract::describe(f, UiLanguage::chinese));
        return ChatResult{QString(), f};
    };
    if (!endpoint)
        co_return failed({Failure::Kind::notConfigured, 0, {}});
    if (PolishEndpoint::urlProblem(endpoint->baseUrl, endpoint->allowHttp))
        co_return failed({Failure::Kind::insecureUrl, 0, {}});
    Task<Lookup> reading = readKey();
    const Lookup lookup = co_await std::move(reading);
    if (lookup.failed)
        co_return failed({Failure::Kind::keyUnavailable, 0, {}});
    std::optional<QString> key;
    if (lookup.stored && lookup.stored->origin == PolishEndpoint::origin(endpoint->baseUrl))
        key = lookup.stored->key;

    const QByteArray body = EndpointContract::chatBody(endpoint->model, EndpointPrompts::messages(request));
    const Duration started = m_clock.now();
    Task<ChatResult> asking = m_client.chat({endpoint->baseUrl, key}, body, std::move(onText), cancel);
    ChatResult result = co_await std::move(asking);
    if (result.failure) {
        if (result.failure->kind == Failure::Kind::unauthorized)
            m_cached.reset(); // read again next time: the user may have changed it
        if (result.failure->kind != Failure::Kind::cancelled)
            co_return failed(*result.failure);
        co_return result;
    }
    qCInfo(Log::app).noquote()
        << QStringLiteral("接口润色 → %1 字 · %2ms").arg(result.text.size()).arg(wholeMilliseconds(m_clock.now() - started));
    setLastFailure(std::nullopt);
    co_return result;
}

Task<EndpointPolishService::ModelsResult> EndpointPolishService::models() {
    const auto endpoint = PolishEndpoint::load();
    if (!endpoint)
        co_return ModelsResult{{}, Failure{Failure::Kind::notConfigured, 0, {}}};
    if (PolishEndpoint::urlProblem(endpoint->baseUrl, endpoint->allowHttp))
        co_return ModelsResult{{}, Failure{Failure::Kind::insecureUrl, 0, {}}};
    Task<Lookup> reading = readKey();
    const Lookup lookup = co_await std::move(reading);
    if (lookup.failed)
        co_return ModelsResult{{}, Failure{Failure::Kind::keyUnavailable, 0, {}}};
    std::optional<QString> key;
    if (lookup.stored && lookup.stored->origin == PolishEndpoint::origin(endpoint->baseUrl))
        key = lookup.stored->key;
    Task<ModelsResult> listing = m_client.models({endpoint->baseUrl, key}, modelsTimeout);
    co_return co_await std::move(listing);
}

void EndpointPolishService::setLastFailure(std::optional<Failure> failure) {
    if (failure == m_lastFailure)
        return;
    m_lastFailure = std::move(failure);
    Q_EMIT lastFailureChanged();
}

} // namespace zelk
