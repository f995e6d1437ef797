#include "polish/endpoint_discovery.h"

namespace zelk {

QUrl EndpointDiscovery::loopbackBase(int port) { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)); }

Task<QList<EndpointDiscovery::Server>> EndpointDiscovery::probe(EndpointClient& client, QList<int> extraPorts) {
    QList<int> ports = usualPorts;
    for (int p : extraPorts)
        if (p > 0 && p < 65536 && !ports.contains(p))
            ports.append(p);
    // Every probe starts at once; the answers are then taken in port order.
    std::vector<Task<EndpointClient::ModelsResult>> probes;
    for (int port : ports)
        probes.push_back(client.models({loopbackBase(port), std::nullopt}, probeTimeout));
    QList<Server> found;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const EndpointClient::ModelsResult result = co_await std::move(probes[i]);
        if (!result.failure)
            found.append({ports[int(i)], loopbackBase(ports[int(i)]), result.models});
    }
    co_return found;
}

} // namespace zelk
