#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace zelk {

class LockedWebPage;

// The object the page reaches as "zelk" over the web channel: one slot that
// passes each message on, untrusted, as JSON text.
class WebBridgePort : public QObject {
    Q_OBJECT
public:
    WebBridgePort(std::function<void(const QString&)> post, QObject* parent) : QObject(parent), m_post(std::move(post)) {}
    Q_INVOKABLE void postMessage(const QJsonValue& message);

private:
    std::function<void(const QString&)> m_post;
};

// Hosts the web view that shows the main window's page and hands what the page
// posts to the application's bridge. The page is the compiled-in ":/WebUI"
// folder; without it a single heading says so and messages still flow.
class WebHostView : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        // A message from the page, as JSON text.
        std::function<void(const QString& message)> post;
        // The window became the active one: what changed elsewhere is due.
        std::function<void()> activated;
    };

    // `pageDirectory` replaces webUIDirectory() (tests); an empty string means none.
    explicit WebHostView(Handlers handlers, std::optional<QString> pageDirectory = std::nullopt, QWidget* parent = nullptr);
    ~WebHostView() override;

    // ":/WebUI" when it holds index.html, else the build folder's copy, else nothing.
    static std::optional<QString> webUIDirectory();
    // The user script run at document creation in the main frame.
    static QString userScript();

    QWebEngineView* view() const { return m_view; }
    bool showsFallback() const { return m_fallback; }

    // Runs script text in the page's main frame; the result is not awaited.
    void evaluate(const QString& script);

protected:
    void changeEvent(QEvent* event) override;

private:
    Handlers m_handlers;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    LockedWebPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    bool m_fallback = false;
};

} // namespace zelk
