#include "polish/endpoint_config.h"

#include "core/settings.h"
#include "core/texts/endpoint.h"

#include <QHostAddress>

namespace zelk {

std::optional<PolishEndpoint> PolishEndpoint::load() {
    const PreferenceStore& prefs = Settings::defaults();
    const auto url = prefs.string(urlKey);
    if (!url || url->trimmed().isEmpty())
        return std::nullopt;
    PolishEndpoint e;
    e.baseUrl = parse(*url);
    e.model = prefs.string(modelKey).value_or(QString()).trimmed();
    e.allowHttp = prefs.boolean(allowHttpKey).value_or(false);
    return e;
}

void PolishEndpoint::save() const {
    PreferenceStore& prefs = Settings::defaults();
    prefs.setValue(urlKey, baseUrl.toString());
    if (model.isEmpty())
        prefs.remove(modelKey);
    else
        prefs.setValue(modelKey, model);
    if (allowHttp)
        prefs.setValue(allowHttpKey, true);
    else
        prefs.remove(allowHttpKey);
}

void PolishEndpoint::forget() {
    PreferenceStore& prefs = Settings::defaults();
    prefs.remove(urlKey);
    prefs.remove(modelKey);
    prefs.remove(allowHttpKey);
}

QUrl PolishEndpoint::parse(const QString& text) {
    QString t = text.trimmed();
    while (t.endsWith(u'/'))
        t.chop(1);
    return QUrl(t, QUrl::StrictMode);
}

bool PolishEndpoint::isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<PolishEndpoint::UrlProblem> PolishEndpoint::urlProblem(const QUrl& url, bool allowHttp) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return UrlProblem::notWebAddress;
    if (url.host().isEmpty())
        return UrlProblem::noHost;
    // A user name or password in the address would travel with every request
    // and show wherever the address is shown.
    if (!url.userInfo().isEmpty())
        return UrlProblem::credentials;
    if (url.hasQuery() || url.hasFragment())
        return UrlProblem::queryOrFragment;
    if (scheme == QLatin1String("http") && !allowHttp && !isLoopbackHost(url.host()))
        return UrlProblem::plainHttp;
    return std::nullopt;
}

QString PolishEndpoint::describe(UrlProblem problem, UiLanguage language) {
    namespace t = txt::endpoint;
    switch (problem) {
    case UrlProblem::notWebAddress: return uiText(t::urlNotWeb, language);
    case UrlProblem::noHost: return uiText(t::urlNoHost, language);
    case UrlProblem::credentials: return uiText(t::urlCredentials, language);
    case UrlProblem::queryOrFragment: return uiText(t::urlQuery, language);
    case UrlProblem::plainHttp: return uiText(t::urlPlainHttp, language);
    }
    return {};
}

QString PolishEndpoint::origin(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toLower();
}

QUrl PolishEndpoint::url(const QString& path) const {
    QUrl u = baseUrl;
    QString base = u.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    u.setPath(base + path);
    return u;
}

} // namespace zelk
