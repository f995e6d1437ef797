#include "update/update_checker.h"

#include "core/log.h"
#include "core/printable_text.h"
#include "core/response_body.h"
#include "core/settings.h"
#include "core/timeout.h"
#include "core/web_network_access.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace zelk {

namespace {

QList<qint64> versionNumbers(const QString& text) {
    QList<qint64> numbers;
    for (const auto& piece : text.split(u'.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok, 10);
        numbers.append(ok ? n : 0);
    }
    return numbers;
}

// Manifests without a display version carry internal build numbers from 3 on;
// those are compared with the last version that used them.
const QString buildNumberBase = QStringLiteral("3.3.0");

constexpr qsizetype maxDisplayVersion = 64;

} // namespace

UpdateChecker& UpdateChecker::shared() {
    static auto* instance = new UpdateChecker();
    return *instance;
}

UpdateChecker::UpdateChecker(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_network(new WebNetworkAccess(this)) {}

QString UpdateChecker::currentVersion() {
    const QString v = QStringLiteral(ZELK_VERSION);
    return v.isEmpty() ? QStringLiteral("0.0.0") : v;
}

QString UpdateChecker::currentBuild() {
    const QString v = QStringLiteral(ZELK_BUILD_NUMBER);
    return v.isEmpty() ? QStringLiteral("0.0.0") : v;
}

std::optional<QUrl> UpdateChecker::endpoint() {
    const auto override = Settings::updateEndpoint();
    const QString text = override ? *override : QStringLiteral(ZELK_UPDATE_ENDPOINT);
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebAddress(url))
        return std::nullopt;
    return url;
}

std::optional<UpdateChecker::Release> UpdateChecker::parseManifest(const QByteArray& data) {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString() || version.toString().isEmpty())
        return std::nullopt;
    const QJsonValue urlValue = object.value(QLatin1String("url"));
    if (!urlValue.isString())
        return std::nullopt;
    const QUrl url(urlValue.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    QString display;
    const QJsonValue displayValue = object.value(QLatin1String("displayVersion"));
    // Shown in the tray and the update dialog: one short line of plain text.
    if (displayValue.isString())
        display = text::printable(displayValue.toString().trimmed(), maxDisplayVersion);
    else if (!displayValue.isUndefined())
        return std::nullopt;
    const bool hasDisplay = !display.isEmpty();
    return Release{version.toString(), hasDisplay ? display : version.toString(), url, hasDisplay};
}

bool UpdateChecker::isNewer(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    const auto length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool UpdateChecker::isUpdate(const Release& release, const QString& current) {
    if (release.hasDisplayVersion)
        return isNewer(release.displayVersion, current);
    const auto pieces = release.version.split(u'.', Qt::SkipEmptyParts);
    QString base = current;
    if (!pieces.isEmpty()) {
        bool ok = false;
        const qint64 first = pieces.first().toLongLong(&ok, 10);
        if (ok && first >= 3)
            base = buildNumberBase;
    }
    return isNewer(release.version, base);
}

Task<UpdateChecker::CheckResult> UpdateChecker::checkNow() {
    const auto url = endpoint();
    if (!url)
        co_return CheckResult::failed();
    QNetworkRequest request(*url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    const CancellationToken alive = m_lifetime.token();
    QPointer<QNetworkAccessManager> network = m_network;
    // The body, or nothing for any failure; the deadline covers the whole
    // exchange, so a server that trickles bytes cannot keep it open.
    auto exchange = [network, request](CancellationToken cancel) -> Task<std::optional<QByteArray>> {
        if (!network)
            co_return std::nullopt;
        QNetworkReply* reply = network->get(request);
        capResponseBody(reply, bodyCap::manifest);
        QPointer<QNetworkReply> guard = reply;
        auto registration = cancel.onCancel([guard] {
            if (guard)
                guard->abort();
        });
        auto finished = qCoro(reply).waitForFinished();
        co_await std::move(finished);
        if (!guard)
            co_return std::nullopt;
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (reply->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() != 200)
            co_return std::nullopt;
        co_return readCappedBody(reply);
    };
    std::optional<QByteArray> body;
    try {
        Task<std::optional<QByteArray>> bounded = withTimeout<std::optional<QByteArray>>(m_clock, requestTimeout, exchange);
        body = co_await std::move(bounded);
    } catch (const TimeoutError&) {
        qCInfo(Log::app()).noquote() << QStringLiteral("检查更新超时");
    }
    if (alive.isCancelled() || !body)
        co_return CheckResult::failed();
    const auto release = parseManifest(*body);
    if (!release)
        co_return CheckResult::failed();

    Settings::defaults().setDate(Settings::Key::updateCheckedAt, m_clock.wallNow());
    if (!isUpdate(*release, currentVersion()))
        co_return CheckResult::upToDate();
    if (m_available != release) {
        m_available = release;
        if (onFound)
            onFound();
    }
    qCInfo(Log::app()).noquote() << QStringLiteral("发现新版本 %1（构建 %2）").arg(release->displayVersion, release->version);
    co_return CheckResult::update(*release);
}

void UpdateChecker::checkOnLaunch() {
    if (const auto last = Settings::updateCheckedAt()) {
        const qint64 elapsedMs = last->msecsTo(m_clock.wallNow());
        if (elapsedMs < std::chrono::duration_cast<std::chrono::milliseconds>(launchThrottle).count())
            return;
    }
    spawn(
        [this](CancellationToken) -> Task<void> {
            Task<CheckResult> check = checkNow();
            co_await std::move(check);
        },
        m_lifetime.token());
}

} // namespace zelk
