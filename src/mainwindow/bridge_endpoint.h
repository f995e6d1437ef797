#pragma once

#include "core/lifetime.h"
#include "core/task.h"
#include "polish/endpoint_config.h"
#include "polish/endpoint_contract.h"
#include "polish/endpoint_discovery.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelk {

class EndpointPolishService;

// The settings page's own endpoint: the form's outcome, the reachability check
// and the servers found on this machine. Storing, checking and probing run as
// tasks on the main thread (the network calls do not block it); `changed` is
// called whenever what the page shows moved. The key is handed to the service
// and never kept or shown here.
class BridgeEndpoint {
public:
    BridgeEndpoint(EndpointPolishService* service, std::function<void()> changed);
    ~BridgeEndpoint();

    // Stores the endpoint (and a key for it) as `zelk polish setup` does, then checks it.
    void save(PolishEndpoint endpoint, std::optional<QString> key);
    void check();
    void forget();
    // Asks the usual ports and `extraPorts` on loopback; a probe still running is replaced.
    void scan(QList<int> extraPorts = {});
    // The form was refused before anything was stored: why, in the user's words.
    void refuse(QString why);

    bool isScanning() const { return m_scanning; }
    bool isBusy() const { return m_busy; }
    QJsonObject snapshot() const;

private:
    void setBusy(bool busy);
    void finishCheck(const QStringList& models, const std::optional<EndpointContract::Failure>& failure);

    EndpointPolishService* m_service;
    std::function<void()> m_changed;
    bool m_busy = false;
    QString m_error;
    // The last check: nothing yet, reachable with its models, or why not.
    std::optional<QStringList> m_models;
    std::optional<EndpointContract::Failure> m_failure;
    bool m_scanning = false;
    bool m_scanned = false;
    QList<int> m_scannedPorts;
    QList<EndpointDiscovery::Server> m_servers;
    TaskHandle m_job;
    TaskHandle m_probe;
    Lifetime m_lifetime;
};

} // namespace zelk
