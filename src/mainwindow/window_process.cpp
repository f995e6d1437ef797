#include "mainwindow/window_process.h"

#include "core/log.h"
#include "core/main_window_bus.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "mainwindow/web_page_sink.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace zelk {

// What the bridge sends to its page goes to the window's process as signals
// addressed to it alone.
class MainWindowProcess::RemotePage final : public WebPageSink {
public:
    explicit RemotePage(MainWindowProcess& owner) : m_owner(owner) {}
    void evaluate(const QString& script) override { m_owner.send("Evaluate", {script}); }
    void closeWindow() override { m_owner.send("Close"); }
    void minimizeWindow() override { m_owner.send("Minimize"); }
    void zoomWindow() override { m_owner.send("Zoom"); }

private:
    MainWindowProcess& m_owner;
};

MainWindowProcess::MainWindowProcess(MainDeps deps, std::optional<Launch> launch, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)),
      m_launch(launch ? std::move(*launch) : Launch{QCoreApplication::applicationFilePath(), {}}),
      m_bus(QDBusConnection::sessionBus()) {
    connect(m_deps.router, &MainRouter::crystalDarkChanged, this, &MainWindowProcess::applyDark);
}

MainWindowProcess::~MainWindowProcess() {
    m_bridge.reset();
    if (m_process) {
        m_process->disconnect(this);
        send("Close");
        m_process->terminate();
        if (!m_process->waitForFinished(2000))
            m_process->kill();
        m_process->waitForFinished(1000);
        delete m_process;
    }
    if (m_registered)
        m_bus.unregisterObject(QLatin1String(MainWindowBus::hostPath));
}

void MainWindowProcess::show(std::optional<MainPage> page) {
    if (page && *page != m_deps.router->page())
        m_deps.router->setPage(*page);
    m_deps.history->reload(HistoryStore::recentLimit);
    m_deps.notes->reload(200);
    if (m_process) {
        send("Raise");
        return;
    }
    if (!m_registered && m_bus.isConnected())
        m_registered = m_bus.registerObject(QLatin1String(MainWindowBus::hostPath), QLatin1String(MainWindowBus::hostInterface),
                                            this, QDBusConnection::ExportScriptableSlots);
    if (!m_registered) {
        qCCritical(Log::app()).noquote() << QStringLiteral("主窗口无法打开：会话总线不可用");
        return;
    }
    m_opening.start();
    m_process = new QProcess(this);
    m_process->setProgram(m_launch.program);
    QStringList arguments{QLatin1String(MainWindowBus::command), QStringLiteral("--host"), m_bus.baseService()};
    if (m_deps.services.hasCompositor && !m_deps.services.hasCompositor())
        arguments << QStringLiteral("--opaque");
    m_process->setArguments(arguments + m_launch.arguments);
    // Its log lines join the tray's.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::finished, this, &MainWindowProcess::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qCCritical(Log::app()).noquote() << QStringLiteral("主窗口进程无法启动：%1").arg(m_process->errorString());
            onFinished();
        }
    });
    m_process->start();
}

void MainWindowProcess::close() {
    if (m_process)
        send("Close");
}

bool MainWindowProcess::fromWindow() { return calledFromDBus() && !m_window.isEmpty() && message().service() == m_window; }

bool MainWindowProcess::Attach() {
    if (!calledFromDBus() || !m_process)
        return false;
    const QString caller = message().service();
    const auto pid = m_bus.interface()->servicePid(caller);
    if (!pid.isValid() || qint64(pid.value()) != m_process->processId() || !m_window.isEmpty()) {
        qCWarning(Log::app()).noquote() << QStringLiteral("拒绝未知进程接入主窗口：%1").arg(caller);
        return false;
    }
    m_window = caller;
    m_page = std::make_unique<RemotePage>(*this);
    m_bridge = std::make_unique<WebBridge>(m_deps);
    m_bridge->attach(m_page.get());
    connect(m_bridge.get(), &WebBridge::pageLoaded, this, [this] {
        if (m_opening.isValid())
            qCDebug(Log::app()).noquote() << QStringLiteral("主窗口页面就绪：打开后 %1 ms").arg(m_opening.elapsed());
        m_opening.invalidate();
    });
    applyDark();
    Q_EMIT attached();
    return true;
}

void MainWindowProcess::Post(const QString& message) {
    if (message.size() > maxPostChars) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("message longer than %1 characters").arg(maxPostChars));
        return;
    }
    if (fromWindow() && m_bridge)
        m_bridge->receive(QJsonValue(message));
}

void MainWindowProcess::Activated() {
    if (fromWindow() && m_bridge)
        m_bridge->recheck();
}

void MainWindowProcess::Closed() {
    if (!fromWindow())
        return;
    // The process ends by itself; the page and its bridge go now.
    m_bridge.reset();
    m_page.reset();
}

void MainWindowProcess::send(const char* member, const QVariantList& arguments) {
    if (m_window.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        m_window, QLatin1String(MainWindowBus::windowPath), QLatin1String(MainWindowBus::windowInterface), QLatin1String(member));
    signal.setArguments(arguments);
    m_bus.send(signal);
}

void MainWindowProcess::applyDark() { send("SetDark", {m_deps.router->crystalDark()}); }

void MainWindowProcess::onFinished() {
    if (!m_process)
        return;
    m_bridge.reset();
    m_page.reset();
    m_window.clear();
    m_process->deleteLater();
    m_process = nullptr;
    Q_EMIT closed();
}

} // namespace zelk
