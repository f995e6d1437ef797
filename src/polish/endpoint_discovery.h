#pragma once

#include "core/task.h"
#include "polish/endpoint_client.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace zelk::EndpointDiscovery {

// Where local model servers listen by default: Ollama, llama.cpp's
// llama-server, LM Studio.
inline const QList<int> usualPorts{11434, 8080, 1234};
inline constexpr auto probeTimeout = std::chrono::milliseconds(1500);

struct Server {
    int port = 0;
    QUrl baseUrl; // http://127.0.0.1:<port>/v1
    QStringList models;
    bool operator==(const Server&) const = default;
};

// The OpenAI-compatible servers that answer GET /v1/models on this machine's
// loopback address at `ports` (the usual ones first, then the others, each
// once), in that order. Nothing beyond loopback is asked, and no key is sent.
Task<QList<Server>> probe(EndpointClient& client, QList<int> extraPorts = {});

QUrl loopbackBase(int port);

} // namespace zelk::EndpointDiscovery
