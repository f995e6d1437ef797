#include "polish/cloud_account.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"

namespace zelk {

CloudAccount::CloudAccount(SecretStore& store, QObject* parent) : QObject(parent), m_store(store) {}

CloudAccount& CloudAccount::shared() {
    static KeychainSecretStore store;
    static CloudAccount account(store);
    return account;
}

std::optional<QString> CloudAccount::tokenProblem(const QString& token) {
    if (token.isEmpty())
        return QStringLiteral("the token is empty");
    if (token.size() > maxTokenLength)
        return QStringLiteral("the token is longer than %1 characters").arg(maxTokenLength);
    for (const QChar c : token)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("the token holds spaces or control characters");
    return std::nullopt;
}

Task<CloudAccount::TokenState> CloudAccount::tokenState() {
    if (!m_cached) {
        auto reading = m_store.read(tokenKey);
        const auto result = co_await std::move(reading);
        // A store that could not be asked is asked again next time.
        if (result.status == SecretStore::ReadStatus::failed)
            co_return TokenState::storeUnavailable;
        if (!m_cached) {
            m_cached = true;
            m_token = result.status == SecretStore::ReadStatus::found ? std::optional<QString>(result.value) : std::nullopt;
            if (m_token && tokenProblem(*m_token)) {
                // Sent as it is, it could break the request's header lines.
                qCCritical(Log::app).noquote() << QStringLiteral("密钥环中的账号令牌格式无效，已忽略");
                m_token.reset();
            }
        }
    }
    co_return m_token ? TokenState::present : TokenState::absent;
}

Task<std::optional<QString>> CloudAccount::token() {
    auto asking = tokenState();
    const TokenState state = co_await std::move(asking);
    // A copy: GCC 12 moves from a member named in co_return.
    std::optional<QString> cached = state == TokenState::present ? m_token : std::nullopt;
    co_return cached;
}

QUrl CloudAccount::baseUrl() const {
    if (const QByteArray env = qgetenv(baseUrlEnvironment); !env.isEmpty())
        return QUrl(QString::fromUtf8(env));
    if (auto url = Settings::defaults().string(baseUrlKey); url && !url->isEmpty())
        return QUrl(*url);
    return QUrl(QStringLiteral(ZELK_CLOUD_BASE_URL));
}

bool CloudAccount::isInternational() const {
    return Settings::defaults().string(regionKey).value_or(QString()) == QLatin1String("intl");
}

Task<bool> CloudAccount::signIn(const QString& token) {
    const QString t = text::trimmedWhitespaceAndNewlines(token);
    if (tokenProblem(t))
        co_return false;
    if (!co_await m_store.write(tokenKey, t))
        co_return false;
    m_cached = true;
    m_token = t;
    co_return true;
}

Task<bool> CloudAccount::signOut() {
    const bool removed = co_await m_store.remove(tokenKey);
    if (removed) {
        m_cached = true;
        m_token.reset();
    }
    Q_EMIT signedOut();
    co_return removed;
}

void CloudAccount::reportRejectedToken() {
    qCInfo(Log::app) << "云服务拒绝了账号令牌";
    Q_EMIT tokenRejected();
}

} // namespace zelk
