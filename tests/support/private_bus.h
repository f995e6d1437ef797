#pragma once

#include <QProcess>
#include <QString>

namespace zelk::test {

// A session bus of the test's own: a well-known name owned on it cannot meet
// the running copies that other tests start on the shared session bus.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address; // empty when dbus-daemon could not start

private:
    QProcess m_daemon;
};

} // namespace zelk::test
