#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineProfile;

namespace zelk {

// The page may load only its own bundled files: everything under `base`
// (a qrc: or file: folder URL ending in "/") and the web channel's script; with
// an empty `base` (no page folder) only the inline fallback heading. Every
// other URL, scheme or host is refused.
namespace WebLockdown {
bool allows(const QUrl& url, const QUrl& base);
// The main frame may show only the page itself (index.html under `base`,
// with any fragment), or the inline heading when there is no page folder.
bool allowsTopFrame(const QUrl& url, const QUrl& base);
// A profile that keeps nothing on disk, with no way out: no plugins, no
// window opening, no remote access from local content, downloads and
// permission requests refused, every request outside `base` blocked.
QWebEngineProfile* makeProfile(const QUrl& base, QObject* parent);
} // namespace WebLockdown

// The main frame stays on the bundled page; new windows are never created.
// A navigation the engine does not ask about (about:blank) is undone.
class LockedWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    LockedWebPage(QWebEngineProfile* profile, QUrl base, QObject* parent = nullptr);
    // Loads the page (or, without a page folder, the heading that says so).
    void loadHome();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QUrl m_base;
};

class WebRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    WebRequestGuard(QUrl base, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), m_base(std::move(base)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    QUrl m_base;
};

} // namespace zelk
