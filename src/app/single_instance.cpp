#include "app/single_instance.h"

#include "core/folders.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::SingleInstance {

namespace {

const QString signalPath = QStringLiteral("/cn/zelk/mac");
const QString signalInterface = QStringLiteral("cn.zelk.mac");
const QString signalMember = QStringLiteral("showMainWindow");

// Open for the life of the process once the claim succeeded; never closed, as
// closing any descriptor of the file would drop the lock.
int heldLock = -1;

std::optional<qint32> claimLockFile() {
    if (heldLock >= 0)
        return std::nullopt;
    const QString path = lockFile();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Without the file there is nothing to coordinate on: start rather than refuse.
        qCCritical(Log::app()).noquote()
            << QStringLiteral("单实例锁文件无法打开（%1：%2），照常启动").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    // A record lock (not flock): children do not inherit it, so a helper
    // process that outlives us cannot keep the claim, and its holder's pid can
    // be asked for.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) == 0) {
        heldLock = fd;
        return std::nullopt;
    }
    const int code = errno;
    qint32 holder = 0;
    if (code == EACCES || code == EAGAIN) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            holder = qint32(probe.l_pid);
    }
    ::close(fd);
    if (code != EACCES && code != EAGAIN) {
        qCCritical(Log::app()).noquote()
            << QStringLiteral("单实例锁无法加锁（%1：%2），照常启动").arg(path, QString::fromLocal8Bit(std::strerror(code)));
        return std::nullopt;
    }
    return holder;
}

// The hand-off runs before the application object exists, on a connection of
// its own.
QDBusConnection instanceBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zelk-instance"));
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

QString lockFile() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder =
        QDir::isAbsolutePath(runtime) ? QDir::cleanPath(runtime) : folders::cacheHome() + QStringLiteral("/zelk");
    return folder + QStringLiteral("/cn.zelk.Zelk.lock");
}

Platform lockFilePlatform() {
    Platform p;
    p.claim = claimLockFile;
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
        auto bus = instanceBus();
        if (!bus.isConnected())
            return;
        bus.send(QDBusMessage::createSignal(signalPath, signalInterface, signalMember));
        // A round trip: the bus has the signal once it answers, so exiting now loses nothing.
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
    };
    return p;
}

bool handOffIfAlreadyRunning(const Platform& platform) {
    std::optional<qint32> holder = platform.claim();
    if (!holder)
        return false;
    // Give a copy that is just quitting the chance to finish.
    const auto start = platform.elapsed();
    while (platform.elapsed() - start < quitGrace) {
        platform.wait(quitPollSlice);
        const auto now = platform.claim();
        if (!now)
            return false;
        holder = now;
    }
    qCInfo(Log::app()).noquote() << QStringLiteral("已有 Zelk 在运行（pid %1），唤起它后退出").arg(*holder);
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
