#include "webwindow/web_host_view.h"

#include "webwindow/web_lockdown.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

static void initWebUIResources() { Q_INIT_RESOURCE(webui); }

namespace zelk {

namespace {

bool holdsPage(const QString& dir) { return QFile::exists(dir + QStringLiteral("/index.html")); }

QUrl folderUrl(const QString& dir) {
    if (dir.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + dir + QLatin1Char('/'));
    return QUrl::fromLocalFile(QDir(dir).absolutePath() + QLatin1Char('/'));
}

// Messages posted before the channel is up wait in a queue, so the page can
// send "ready" from its first script.
const char* const glue = R"JS(
(function () {
  var queue = [], port = null;
  window.zelkNative = Object.freeze({
    postMessage: function (message) {
      var text;
      try { text = JSON.stringify(message); } catch (e) { return; }
      if (port) port.postMessage(text); else queue.push(text);
    }
  });
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport)) { setTimeout(connect, 5); return; }
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      port = channel.objects.zelk;
      while (queue.length) port.postMessage(queue.shift());
    });
  }
  connect();
})();
)JS";

} // namespace

void WebBridgePort::postMessage(const QJsonValue& message) {
    // The glue posts JSON text; anything else is passed on as text too, for the bridge to judge.
    if (message.isString())
        m_post(message.toString());
    else if (message.isObject())
        m_post(QString::fromUtf8(QJsonDocument(message.toObject()).toJson(QJsonDocument::Compact)));
}

std::optional<QString> WebHostView::webUIDirectory() {
    initWebUIResources();
    const QString bundled = QStringLiteral(":/WebUI");
    if (holdsPage(bundled))
        return bundled;
#ifdef ZELK_WEBUI_BUILD_DIR
    if (holdsPage(QStringLiteral(ZELK_WEBUI_BUILD_DIR)))
        return QStringLiteral(ZELK_WEBUI_BUILD_DIR);
#endif
    return std::nullopt;
}

QString WebHostView::userScript() {
    QString script = QStringLiteral("window.__ZELK_NATIVE__ = true;\n");
    const QByteArray appearance = qgetenv("ZELK_APPEARANCE");
    if (appearance == "light" || appearance == "dark")
        script += QStringLiteral("window.__ZELK_APPEARANCE__ = \"%1\";\n").arg(QString::fromLatin1(appearance));
    // bounded: a compiled-in resource
    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channelJs.open(QIODevice::ReadOnly))
        script += QString::fromUtf8(channelJs.readAll()) + QLatin1Char('\n');
    return script + QString::fromLatin1(glue);
}

WebHostView::WebHostView(Handlers handlers, std::optional<QString> pageDirectory, QWidget* parent)
    : QWidget(parent), m_handlers(std::move(handlers)) {
    const std::optional<QString> dir =
        pageDirectory ? (pageDirectory->isEmpty() || !holdsPage(*pageDirectory) ? std::nullopt : pageDirectory)
                      : webUIDirectory();
    const QUrl base = dir ? folderUrl(*dir) : QUrl();

    // Chromium on Linux leaves the page out of the accessibility tree unless
    // asked before the engine starts (the first profile starts it); screen
    // readers would see one unnamed pane. A value the user set stays.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    m_profile = WebLockdown::makeProfile(base, this);
    QWebEngineScript script;
    script.setName(QStringLiteral("zelk-native"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(userScript());
    m_profile->scripts()->insert(script);

    m_page = new LockedWebPage(m_profile, base, this);
    m_page->setBackgroundColor(Qt::transparent);
    m_channel = new QWebChannel(m_page);
    m_channel->registerObject(QStringLiteral("zelk"), new WebBridgePort(m_handlers.post, m_channel));
    m_page->setWebChannel(m_channel);

    m_view = new QWebEngineView(this);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAttribute(Qt::WA_TranslucentBackground);
    m_view->setStyleSheet(QStringLiteral("background: transparent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_fallback = !dir;
    m_page->loadHome();
}

WebHostView::~WebHostView() {
    // The page must go before its profile.
    m_view->setPage(nullptr);
    delete m_page;
}

void WebHostView::evaluate(const QString& script) {
    if (m_page)
        m_page->runJavaScript(script);
}

void WebHostView::changeEvent(QEvent* event) {
    // Coming back to the window is when a user expects what changed elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_handlers.activated)
        m_handlers.activated();
    QWidget::changeEvent(event);
}

} // namespace zelk
