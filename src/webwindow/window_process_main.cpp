#include "webwindow/window_process_main.h"

#include "core/log.h"
#include "core/main_window_bus.h"
#include "webwindow/main_window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QIcon>

#include <cstdio>

namespace zelk {

namespace {

// The tray's signals, accepted from the tray's connection only.
class HostSignals : public QObject {
    Q_OBJECT
public:
    explicit HostSignals(MainWindowController& window) : m_window(window) {}

public Q_SLOTS:
    void evaluate(const QString& script) {
        if (WebHostView* host = m_window.webHost())
            host->evaluate(script);
    }
    void close() { m_window.close(); }
    void minimize() { m_window.minimize(); }
    void zoom() { m_window.zoom(); }
    void raise() { m_window.show(); }
    void setDark(bool dark) { m_window.setDark(dark); }

private:
    MainWindowController& m_window;
};

struct Options {
    QString host;
    bool opaque = false;
    std::optional<QString> pageDirectory;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--host") && i + 1 < argc)
            options.host = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--opaque"))
            options.opaque = true;
        else if (arg == QLatin1String("--page-dir") && i + 1 < argc)
            options.pageDirectory = QString::fromLocal8Bit(argv[++i]);
        else
            return std::nullopt;
    }
    if (!options.host.startsWith(QLatin1Char(':')))
        return std::nullopt;
    return options;
}

QDBusMessage hostCall(const QString& host, const char* method) {
    return QDBusMessage::createMethodCall(host, QLatin1String(MainWindowBus::hostPath),
                                          QLatin1String(MainWindowBus::hostInterface), QLatin1String(method));
}

} // namespace

int runMainWindowProcess(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs("zelk __main-window: internal; started by the running Zelk (--host NAME [--opaque])\n", stderr);
        return 2;
    }
    Log::installMessageFormat();
    // QtWebEngine shares its GL contexts with the widgets'.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelk"));
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.zelk.Zelk"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/zelk/window/zelk.svg")));
    QApplication::setQuitOnLastWindowClosed(false);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCCritical(Log::app()).noquote() << QStringLiteral("主窗口进程：会话总线不可用");
        return 1;
    }
    const QString host = options->host;
    auto post = [&bus, host](const QString& message) {
        QDBusMessage call = hostCall(host, "Post");
        call << message;
        bus.send(call);
    };
    auto activated = [&bus, host] { bus.send(hostCall(host, "Activated")); };
    MainWindowController window(!options->opaque, {post, activated}, options->pageDirectory);

    HostSignals fromHost(window);
    const QString path = QLatin1String(MainWindowBus::windowPath);
    const QString iface = QLatin1String(MainWindowBus::windowInterface);
    bus.connect(host, path, iface, QStringLiteral("Evaluate"), &fromHost, SLOT(evaluate(QString)));
    bus.connect(host, path, iface, QStringLiteral("Close"), &fromHost, SLOT(close()));
    bus.connect(host, path, iface, QStringLiteral("Minimize"), &fromHost, SLOT(minimize()));
    bus.connect(host, path, iface, QStringLiteral("Zoom"), &fromHost, SLOT(zoom()));
    bus.connect(host, path, iface, QStringLiteral("Raise"), &fromHost, SLOT(raise()));
    bus.connect(host, path, iface, QStringLiteral("SetDark"), &fromHost, SLOT(setDark(bool)));

    // The tray gone, the window has nothing to show.
    QDBusServiceWatcher watcher(host, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &app, [] {
        qCInfo(Log::app()).noquote() << QStringLiteral("主窗口进程：托盘已退出");
        QCoreApplication::exit(0);
    });
    QObject::connect(&window, &MainWindowController::closed, &app, [&bus, host] {
        // Waited for, so the tray knows before the process goes.
        bus.call(hostCall(host, "Closed"), QDBus::Block, 2000);
        QCoreApplication::exit(0);
    });

    // Calls are handled in order, so what the page posts after this finds the bridge attached.
    auto* attach = new QDBusPendingCallWatcher(bus.asyncCall(hostCall(host, "Attach")), &app);
    QObject::connect(attach, &QDBusPendingCallWatcher::finished, &app, [](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> reply = *call;
        if (reply.isError() || !reply.value()) {
            qCCritical(Log::app()).noquote() << QStringLiteral("主窗口进程：托盘拒绝接入");
            QCoreApplication::exit(1);
        }
        call->deleteLater();
    });
    window.show();
    return app.exec();
}

} // namespace zelk

#include "window_process_main.moc"
