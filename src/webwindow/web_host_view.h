#pragma once

#include "mainwindow/main_deps.h"
#include "mainwindow/web_page_sink.h"

#include <QJsonValue>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace zelk {

class LockedWebPage;
class WebBridge;

// The object the page reaches as "zelk" over the web channel: one slot that
// hands each message, untrusted, to the bridge.
class WebBridgePort : public QObject {
    Q_OBJECT
public:
    WebBridgePort(WebBridge& bridge, QObject* parent) : QObject(parent), m_bridge(bridge) {}
    Q_INVOKABLE void postMessage(const QJsonValue& message);

private:
    WebBridge& m_bridge;
};

// Hosts the web view that shows the main window's page and wires it to a
// WebBridge. The page is the compiled-in ":/WebUI" folder; without it a single
// heading says so and the bridge still runs.
class WebHostView : public QWidget, public WebPageSink {
    Q_OBJECT
public:
    // `pageDirectory` replaces webUIDirectory() (tests); an empty string means none.
    WebHostView(MainDeps deps, std::optional<QString> pageDirectory = std::nullopt, QWidget* parent = nullptr);
    ~WebHostView() override;

    // ":/WebUI" when it holds index.html, else the build folder's copy, else nothing.
    static std::optional<QString> webUIDirectory();
    // The user script run at document creation in the main frame.
    static QString userScript();

    WebBridge& bridge() { return *m_bridge; }
    QWebEngineView* view() const { return m_view; }
    bool showsFallback() const { return m_fallback; }

    void evaluate(const QString& script) override;
    void closeWindow() override;
    void minimizeWindow() override;
    void zoomWindow() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    WebBridge* m_bridge;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    LockedWebPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_fallback = false;
};

} // namespace zelk
