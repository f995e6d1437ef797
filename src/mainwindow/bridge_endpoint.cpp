#include "mainwindow/bridge_endpoint.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/texts/endpoint.h"
#include "polish/endpoint_polish_service.h"

#include <QJsonArray>

namespace zelk {

BridgeEndpoint::BridgeEndpoint(EndpointPolishService* service, std::function<void()> changed)
    : m_service(service), m_changed(std::move(changed)) {}

BridgeEndpoint::~BridgeEndpoint() {
    m_lifetime.end();
    m_job.cancel();
    m_probe.cancel();
}

void BridgeEndpoint::setBusy(bool busy) {
    m_busy = busy;
    m_changed();
}

void BridgeEndpoint::refuse(QString why) {
    m_error = std::move(why);
    m_changed();
}

void BridgeEndpoint::finishCheck(const QStringList& models, const std::optional<EndpointContract::Failure>& failure) {
    m_failure = failure;
    m_models = failure ? std::nullopt : std::optional<QStringList>(models);
    if (failure)
        qCInfo(Log::app).noquote()
            << QStringLiteral("接口检查：连不上（%1）").arg(EndpointContract::describe(*failure, UiLanguage::chinese));
    setBusy(false);
}

void BridgeEndpoint::save(PolishEndpoint endpoint, std::optional<QString> key) {
    if (!m_service)
        return;
    m_error.clear();
    m_models.reset();
    m_failure.reset();
    setBusy(true);
    m_job.cancel();
    m_job = spawn(
        [this, endpoint = std::move(endpoint), key = std::move(key)](CancellationToken token) -> Task<void> {
            Task<EndpointPolishService::SetupResult> storing = m_service->setUp(endpoint, key);
            const EndpointPolishService::SetupResult result = co_await std::move(storing);
            if (token.isCancelled())
                co_return;
            if (!result.stored) {
                m_error = uiText(txt::endpoint::storeFailed);
                setBusy(false);
                co_return;
            }
            qCInfo(Log::app).noquote() << QStringLiteral("设置页保存了接口：%1").arg(result.endpoint.baseUrl.toString());
            finishCheck(result.listed.models, result.listed.failure);
        },
        m_lifetime.token());
}

void BridgeEndpoint::check() {
    if (!m_service)
        return;
    m_error.clear();
    setBusy(true);
    m_job.cancel();
    m_job = spawn(
        [this](CancellationToken token) -> Task<void> {
            Task<EndpointPolishService::ModelsResult> listing = m_service->models();
            const EndpointPolishService::ModelsResult listed = co_await std::move(listing);
            if (!token.isCancelled())
                finishCheck(listed.models, listed.failure);
        },
        m_lifetime.token());
}

void BridgeEndpoint::forget() {
    if (!m_service)
        return;
    m_job.cancel();
    m_error.clear();
    m_models.reset();
    m_failure.reset();
    setBusy(true);
    m_job = spawn(
        [this](CancellationToken token) -> Task<void> {
            Task<bool> forgetting = m_service->forget();
            const bool removed = co_await std::move(forgetting);
            if (token.isCancelled())
                co_return;
            if (!removed)
                m_error = uiText(txt::endpoint::keyNotRemoved);
            setBusy(false);
        },
        m_lifetime.token());
}

void BridgeEndpoint::scan(QList<int> extraPorts) {
    if (!m_service)
        return;
    m_probe.cancel();
    m_scanning = true;
    m_changed();
    m_probe = spawn(
        [this, extraPorts](CancellationToken token) -> Task<void> {
            Task<QList<EndpointDiscovery::Server>> probing = EndpointDiscovery::probe(m_service->client(), extraPorts);
            QList<EndpointDiscovery::Server> found = co_await std::move(probing);
            if (token.isCancelled())
                co_return;
            m_servers = std::move(found);
            m_scannedPorts = EndpointDiscovery::usualPorts;
            for (int p : extraPorts)
                if (!m_scannedPorts.contains(p))
                    m_scannedPorts.append(p);
            m_scanning = false;
            m_scanned = true;
            m_changed();
        },
        m_lifetime.token());
}

QJsonObject BridgeEndpoint::snapshot() const {
    const auto endpoint = PolishEndpoint::load();
    QJsonObject check{{QStringLiteral("state"), m_failure  ? QStringLiteral("failed")
                                                : m_models ? QStringLiteral("ok")
                                                           : QStringLiteral("none")}};
    if (m_failure)
        check.insert(QStringLiteral("text"), EndpointContract::describe(*m_failure));
    if (m_models)
        check.insert(QStringLiteral("models"), QJsonArray::fromStringList(*m_models));
    QJsonArray servers;
    for (const auto& s : m_servers)
        servers.append(QJsonObject{{QStringLiteral("port"), s.port},
                                   {QStringLiteral("url"), s.baseUrl.toString()},
                                   {QStringLiteral("models"), QJsonArray::fromStringList(s.models)}});
    QStringList ports;
    for (int p : m_scannedPorts)
        ports << QString::number(p);
    return {
        {QStringLiteral("configured"), endpoint.has_value()},
        {QStringLiteral("url"), endpoint ? endpoint->baseUrl.toString() : QString()},
        {QStringLiteral("model"), endpoint ? endpoint->model : QString()},
        {QStringLiteral("allowHttp"), endpoint && endpoint->allowHttp},
        // Whether a key is kept for it; the key itself never goes to the page.
        {QStringLiteral("keyStored"), endpoint && Settings::defaults().boolean(EndpointPolishService::hasKeyKey).value_or(false)},
        {QStringLiteral("busy"), m_busy},
        {QStringLiteral("error"), m_error},
        {QStringLiteral("check"), check},
        {QStringLiteral("scanning"), m_scanning},
        {QStringLiteral("scanned"), m_scanned},
        {QStringLiteral("servers"), servers},
        {QStringLiteral("noServers"), m_scanned && m_servers.isEmpty()
                                          ? uiText(txt::endpoint::noServers{.ports = ports.join(QStringLiteral(", "))})
                                          : QString()},
    };
}

} // namespace zelk
