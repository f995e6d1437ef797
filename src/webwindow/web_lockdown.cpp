#include "webwindow/web_lockdown.h"

#include "core/log.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace zelk {

namespace {
const QUrl channelScript(QStringLiteral("qrc:///qtwebchannel/qwebchannel.js"));
const QString missingPageHtml = QStringLiteral("<h2 style='font-family:sans-serif'>WebUI 目录缺失</h2>");
QUrl homeUrl(const QUrl& base) { return QUrl(base.toString() + QStringLiteral("index.html")); }
} // namespace

bool WebLockdown::allows(const QUrl& url, const QUrl& base) {
    if (!url.isValid())
        return false;
    // Without a page folder the heading comes from setHtml(), as a data: URL;
    // a real page may never switch to one.
    if (url.scheme() == QLatin1String("data"))
        return base.isEmpty() && url.toString().startsWith(QLatin1String("data:text/html"));
    if (base.isEmpty())
        return false;
    if (url.scheme() != base.scheme() || !url.host().isEmpty() || url.port() != -1 || !url.userInfo().isEmpty())
        return url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == channelScript;
    // Resolve "..", so a path cannot climb out of the page folder.
    const QString path = QUrl(url).adjusted(QUrl::NormalizePathSegments).path();
    if (path.contains(QLatin1String("/../")) || path.endsWith(QLatin1String("/..")))
        return false;
    return path.startsWith(base.path()) || url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == channelScript;
}

bool WebLockdown::allowsTopFrame(const QUrl& url, const QUrl& base) {
    if (base.isEmpty())
        return allows(url, base);
    return url.scheme() == base.scheme() && url.host().isEmpty() && url.port() == -1 && url.userInfo().isEmpty() &&
           !url.hasQuery() && url.path() == homeUrl(base).path();
}

QWebEngineProfile* WebLockdown::makeProfile(const QUrl& base, QObject* parent) {
    // No storage name: off the record, nothing is written to disk.
    auto* profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    profile->setUrlRequestInterceptor(new WebRequestGuard(base, profile));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
        qCInfo(Log::app).noquote() << QStringLiteral("主窗口拒绝下载：%1").arg(download->url().toString());
        download->cancel();
    });
    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return profile;
}

LockedWebPage::LockedWebPage(QWebEngineProfile* profile, QUrl base, QObject* parent)
    : QWebEnginePage(profile, parent), m_base(std::move(base)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) { setFeaturePermission(origin, feature, PermissionDeniedByUser); });
    connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (url.isEmpty() || WebLockdown::allowsTopFrame(url, m_base))
            return;
        qCInfo(Log::app).noquote() << QStringLiteral("主窗口离开了页面，已重新载入：%1").arg(url.toString().left(200));
        loadHome();
    });
}

void LockedWebPage::loadHome() {
    if (m_base.isEmpty())
        setHtml(missingPageHtml);
    else
        load(homeUrl(m_base));
}

bool LockedWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (isMainFrame ? WebLockdown::allowsTopFrame(url, m_base) : WebLockdown::allows(url, m_base))
        return true;
    qCInfo(Log::app).noquote() << QStringLiteral("主窗口拒绝打开：%1").arg(url.toString().left(200));
    return false;
}

QWebEnginePage* LockedWebPage::createWindow(WebWindowType) { return nullptr; }

void LockedWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                             const QString& source) {
    if (level == ErrorMessageLevel)
        qCInfo(Log::app).noquote() << QStringLiteral("主窗口页面错误：%1（%2:%3）").arg(message, source).arg(line);
}

void WebRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!WebLockdown::allows(info.requestUrl(), m_base))
        info.block(true);
}

} // namespace zelk
