// Stands in for the main window's process (`zelk __main-window`) in the tray
// side's tests: it attaches to the host named by --host as the real one does,
// writes every signal it receives to the --events file, one line each, and
// takes commands on standard input: "post TEXT", "activated", "attach",
// "closed" (reports the window closed and exits) and "crash".
#include "core/main_window_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QSocketNotifier>

#include <cstdlib>
#include <unistd.h>

using namespace zelk;

namespace {

QFile events;

void note(const QString& line) {
    events.write((QString(line).replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QLatin1Char('\n')).toUtf8());
    events.flush();
}

class Recorder : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void evaluate(const QString& script) { note(QStringLiteral("Evaluate ") + script); }
    void close() { note(QStringLiteral("Close")); }
    void minimize() { note(QStringLiteral("Minimize")); }
    void zoom() { note(QStringLiteral("Zoom")); }
    void raise() { note(QStringLiteral("Raise")); }
    void setDark(bool dark) { note(QStringLiteral("SetDark ") + (dark ? QStringLiteral("true") : QStringLiteral("false"))); }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString host;
    QStringList extra;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--host") && i + 1 < argc)
            host = QString::fromLocal8Bit(argv[++i]);
        else if (arg == QLatin1String("--events") && i + 1 < argc)
            events.setFileName(QString::fromLocal8Bit(argv[++i]));
        else
            extra << arg;
    }
    if (!events.open(QIODevice::Append))
        return 2;
    note(QStringLiteral("args ") + extra.join(QLatin1Char(' ')));
    QDBusConnection bus = QDBusConnection::sessionBus();
    Recorder recorder;
    const QString path = QLatin1String(MainWindowBus::windowPath);
    const QString iface = QLatin1String(MainWindowBus::windowInterface);
    for (const auto& [member, slot] : {std::pair{"Evaluate", SLOT(evaluate(QString))},
                                       {"Close", SLOT(close())},
                                       {"Minimize", SLOT(minimize())},
                                       {"Zoom", SLOT(zoom())},
                                       {"Raise", SLOT(raise())},
                                       {"SetDark", SLOT(setDark(bool))}})
        bus.connect(host, path, iface, QLatin1String(member), &recorder, slot);
    QDBusServiceWatcher watcher(host, bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [] {
        note(QStringLiteral("host gone"));
        QCoreApplication::exit(0);
    });

    auto call = [&](const char* method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(host, QLatin1String(MainWindowBus::hostPath),
                                                        QLatin1String(MainWindowBus::hostInterface), QLatin1String(method));
        m.setArguments(args);
        return m;
    };
    auto attach = [&] {
        const QDBusReply<bool> reply = bus.call(call("Attach"));
        note(QStringLiteral("attach ") + (reply.isValid() && reply.value() ? QStringLiteral("true") : QStringLiteral("false")));
    };
    attach();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            if (word == QLatin1String("post"))
                bus.send(call("Post", {line.section(QLatin1Char(' '), 1)}));
            else if (word == QLatin1String("activated"))
                bus.send(call("Activated"));
            else if (word == QLatin1String("attach"))
                attach();
            else if (word == QLatin1String("crash"))
                std::abort();
            else if (word == QLatin1String("closed")) {
                bus.call(call("Closed"));
                QCoreApplication::exit(0);
            }
        }
    });
    return app.exec();
}

#include "window_standin.moc"
