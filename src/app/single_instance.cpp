#include "app/single_instance.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QThread>

#include <unistd.h>

namespace zelk::SingleInstance {

namespace {

// Every copy owns one name under this prefix; the bus drops it when the process ends.
const QString instanceNamePrefix = QStringLiteral("cn.zelk.mac.instance.p");
const QString signalPath = QStringLiteral("/cn/zelk/mac");
const QString signalInterface = QStringLiteral("cn.zelk.mac");
const QString signalMember = QStringLiteral("showMainWindow");

// The hand-off runs before the application object exists, on a connection of
// its own that stays open for the life of the process and holds the instance name.
QDBusConnection instanceBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zelk-instance"));
}

bool processGone(qint32 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return true;
    const char state = stat.at(close + 2);
    return state == 'Z' || state == 'X';
}

// A deliberately small receiver: the handler is kept for the life of the process.
class RelaunchReceiver : public QObject {
    Q_OBJECT
public:
    explicit RelaunchReceiver(std::function<void()> handler) : m_handler(std::move(handler)) {}
public Q_SLOTS:
    void showMainWindow() {
        if (m_handler)
            m_handler();
    }

private:
    std::function<void()> m_handler;
};

} // namespace

bool isOlder(const Instance& a, const Instance& b) {
    if (a.launchedAt != b.launchedAt) {
        if (!a.launchedAt)
            return true;
        if (!b.launchedAt)
            return false;
        if (*a.launchedAt != *b.launchedAt)
            return *a.launchedAt < *b.launchedAt;
    }
    return a.pid < b.pid;
}

std::optional<Instance> instanceToYieldTo(const Instance& me, const QList<Instance>& others) {
    std::optional<Instance> oldest;
    for (const auto& other : others) {
        if (other.pid == me.pid || other.terminated || !isOlder(other, me))
            continue;
        if (!oldest || isOlder(other, *oldest))
            oldest = other;
    }
    return oldest;
}

std::optional<QDateTime> processLaunchDate(qint32 pid) {
    QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile systemStat(QStringLiteral("/proc/stat"));
    if (!statFile.open(QIODevice::ReadOnly) || !systemStat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = statFile.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Fields after the command name start at field 3; the start time is field 22.
    const auto fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    qint64 bootTime = -1;
    for (const auto& line : systemStat.readAll().split('\n'))
        if (line.startsWith("btime "))
            bootTime = line.mid(6).trimmed().toLongLong();
    const long hz = sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || hz <= 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(bootTime * 1000 + ticks * 1000 / hz, Qt::UTC);
}

Platform sessionBusPlatform() {
    Platform p;
    p.me = [] {
        const qint32 pid = qint32(QCoreApplication::applicationPid());
        return Instance{pid, processLaunchDate(pid), false};
    };
    p.running = [] {
        QList<Instance> copies;
        auto bus = instanceBus();
        if (!bus.isConnected())
            return copies;
        // Register before listing: two copies started together both see each other.
        bus.registerService(instanceNamePrefix + QString::number(QCoreApplication::applicationPid()));
        const auto names = bus.interface()->registeredServiceNames().value();
        for (const auto& name : names) {
            if (!name.startsWith(instanceNamePrefix))
                continue;
            const auto pidReply = bus.interface()->servicePid(name);
            if (!pidReply.isValid())
                continue;
            const qint32 pid = qint32(pidReply.value());
            copies.append(Instance{pid, processLaunchDate(pid), processGone(pid)});
        }
        return copies;
    };
    p.isTerminated = [](qint32 pid) {
        if (processGone(pid))
            return true;
        // A copy that has left the bus is on its way out.
        auto bus = instanceBus();
        return !bus.interface()->isServiceRegistered(instanceNamePrefix + QString::number(pid)).value();
    };
    p.wait = [](std::chrono::milliseconds slice) {
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < slice.count())
                loop.processEvents(QEventLoop::WaitForMoreEvents, int(slice.count() - t.elapsed()));
        } else {
            QThread::msleep(ulong(slice.count()));
        }
    };
    p.elapsed = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return std::chrono::milliseconds(timer->elapsed());
    };
    p.postShowMain = [] {
        auto message = QDBusMessage::createSignal(signalPath, signalInterface, signalMember);
        auto bus = instanceBus();
        bus.send(message);
        // A round trip: the bus has the signal once it answers, so exiting now loses nothing.
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    };
    return p;
}

bool handOffIfAlreadyRunning(const Platform& platform) {
    const Instance me = platform.me();
    const auto target = instanceToYieldTo(me, platform.running());
    if (!target)
        return false;
    // Give a copy that is just quitting the chance to finish.
    const auto start = platform.elapsed();
    bool terminated = platform.isTerminated(target->pid);
    while (!terminated && platform.elapsed() - start < quitGrace) {
        platform.wait(quitPollSlice);
        terminated = platform.isTerminated(target->pid);
    }
    if (terminated)
        return false;
    qCInfo(Log::app()).noquote() << QStringLiteral("已有 Zelk 在运行（pid %1），唤起它后退出").arg(target->pid);
    platform.postShowMain();
    return true;
}

void listenForRelaunch(std::function<void()> handler) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* receiver = new RelaunchReceiver(std::move(handler));
    receiver->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread());
    bus.connect(QString(), signalPath, signalInterface, signalMember, receiver, SLOT(showMainWindow()));
}

} // namespace zelk::SingleInstance

#include "single_instance.moc"
