#pragma once

#include "core/task.h"
#include "polish/secret_store.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelk {

// The account behind the cloud service: the access token (in the secret store,
// cached in memory once read), the service's base URL and the user's region.
class CloudAccount : public QObject {
    Q_OBJECT
public:
    static inline const QString tokenKey = QStringLiteral("account-token");
    // Overrides of the build-time service URL, strongest first.
    static inline const char* baseUrlEnvironment = "ZELK_CLOUD_BASE_URL";
    static inline const QString baseUrlKey = QStringLiteral("cloudBaseURL");
    // "intl" selects the international region; anything else is domestic.
    static inline const QString regionKey = QStringLiteral("accountRegion");

    // Longest token accepted; a longer one is refused, never cut short.
    static constexpr qsizetype maxTokenLength = 8192;

    explicit CloudAccount(SecretStore& store, QObject* parent = nullptr);
    static CloudAccount& shared();

    // Why `token` cannot be sent as a bearer token (empty, too long, or holding
    // whitespace or control characters, which would break or inject header
    // lines), or nothing when it can.
    static std::optional<QString> tokenProblem(const QString& token);

    enum class TokenState { present, absent, storeUnavailable };
    // Whether a usable token is stored; asks the store unless known.
    Task<TokenState> tokenState();
    // The token, or nothing when none is stored, the store cannot be read or
    // the stored value is not a usable token.
    Task<std::optional<QString>> token();
    QUrl baseUrl() const;
    bool isInternational() const;

    // Stores the token; false when the store refuses it or tokenProblem() has one.
    Task<bool> signIn(const QString& token);
    Task<bool> signOut();
    // The service answered 401 for our token.
    void reportRejectedToken();

Q_SIGNALS:
    void tokenRejected();
    void signedOut();

private:
    SecretStore& m_store;
    bool m_cached = false;
    std::optional<QString> m_token;
};

} // namespace zelk
