#pragma once

#include "core/clock.h"
#include "core/task.h"
#include "polish/endpoint_contract.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelk {

// Talks to an OpenAI-compatible server: a chat completion, streamed as
// server-sent events (a whole JSON answer is accepted too), and the model list.
// The key goes only to the URL given: redirects are answers, never followed.
// Every exchange is bounded: time to connect, to the first answer text and to
// the end, and the bytes read. Main thread only; outlives its calls.
class EndpointClient : public QObject {
    Q_OBJECT
public:
    using Failure = EndpointContract::Failure;

    struct Limits {
        Duration connect = std::chrono::seconds(5);
        // From the start of the call: a local server may load the model first.
        Duration firstToken = std::chrono::seconds(30);
        Duration whole = std::chrono::seconds(90);
        qint64 maxBytes = 4 << 20; // streamed events carry ~200 bytes of wrapping per token
        qsizetype maxTextUnits = 64 * 1024;
        qint64 maxErrorBytes = 64 << 10;
    };
    struct Target {
        QUrl base;
        std::optional<QString> key;
    };
    struct ChatResult {
        QString text; // visible text (a leading thinking block removed), untrimmed
        std::optional<Failure> failure;
    };
    struct ModelsResult {
        QStringList models;
        std::optional<Failure> failure;
    };
    // The visible answer so far, each time it grows.
    using TextCallback = std::function<void(const QString& visibleSoFar)>;

    explicit EndpointClient(Clock& clock, QObject* parent = nullptr);

    Task<ChatResult> chat(Target target, QByteArray body, TextCallback onText, CancellationToken cancel = {});
    // GET {base}/models within `timeout` (connect and answer).
    Task<ModelsResult> models(Target target, Duration timeout, CancellationToken cancel = {});

    Limits limits;

private:
    Clock& m_clock;
    QNetworkAccessManager* m_network;
};

} // namespace zelk
