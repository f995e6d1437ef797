#pragma once

#include "core/clock.h"
#include "core/task.h"
#include "polish/cloud_polish_contract.h"
#include "polish/endpoint_client.h"
#include "polish/endpoint_config.h"
#include "polish/secret_store.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zelk {

// The user's own OpenAI-compatible endpoint as a polish route: its stored
// configuration, its API key in the secret store (bound to the origin it was
// given for, so it never goes to another host), and polish calls that turn a
// request into our prompts and stream the answer. Main thread only.
class EndpointPolishService : public QObject {
    Q_OBJECT
public:
    using Failure = EndpointContract::Failure;
    using ChatResult = EndpointClient::ChatResult;
    using ModelsResult = EndpointClient::ModelsResult;

    // The secret store entry, and the preference that says one is stored (so a
    // machine without a keyring is never asked for a key it does not need).
    static inline const QString keyName = QStringLiteral("polish-endpoint-key");
    static inline const QString hasKeyKey = QStringLiteral("polishEndpointHasKey");
    static constexpr Duration modelsTimeout = std::chrono::seconds(5);

    EndpointPolishService(SecretStore& store, Clock& clock, QObject* parent = nullptr);
    static EndpointPolishService& shared();

    EndpointClient& client() { return m_client; }
    static std::optional<PolishEndpoint> endpoint() { return PolishEndpoint::load(); }

    // Why `key` cannot be sent in a header (the cloud token's rules), or nothing.
    static std::optional<QString> keyProblem(const QString& key);

    enum class KeyState { present, absent, storeUnavailable };
    // A key stored for the endpoint's current origin.
    Task<KeyState> keyState();

    // Stores `endpoint` (and `key` for its origin) and chooses the endpoint
    // route. Without a key, a key stored for the same origin stays and one for
    // another origin is forgotten. False, with nothing changed, when the secret
    // store refused the change.
    Task<bool> configure(PolishEndpoint endpoint, std::optional<QString> key);
    struct SetupResult {
        bool stored = false;     // false: the secret store refused, nothing changed
        PolishEndpoint endpoint; // as stored, with the model it will ask
        ModelsResult listed;
    };
    // configure(), then asks the endpoint for its models. Without a model name
    // (empty) the one stored before is kept, else the server's first is taken.
    Task<SetupResult> setUp(PolishEndpoint endpoint, std::optional<QString> key);
    // Forgets the endpoint and its key; the cloud route is chosen again.
    Task<bool> forget();

    // Polishes through the configured endpoint; `onText` gets the visible
    // answer as it grows.
    Task<ChatResult> polish(CloudPolishRequest request, EndpointClient::TextCallback onText, CancellationToken cancel = {});
    // The configured endpoint's models.
    Task<ModelsResult> models();

    const std::optional<Failure>& lastFailure() const { return m_lastFailure; }

Q_SIGNALS:
    void lastFailureChanged();

private:
    struct StoredKey {
        QString origin;
        QString key;
    };
    struct Lookup {
        bool failed = false; // the store could not be read
        std::optional<StoredKey> stored;
    };
    Task<Lookup> readKey();
    void setLastFailure(std::optional<Failure> failure);

    SecretStore& m_store;
    Clock& m_clock;
    EndpointClient m_client;
    std::optional<StoredKey> m_cached;
    std::optional<Failure> m_lastFailure;
};

} // namespace zelk
