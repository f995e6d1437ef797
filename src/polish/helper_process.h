#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "polish/helper_protocol.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QProcess;

namespace zelk {

// The local helper as a child process: started on demand, its output handed
// out line by line, and stopped by asking, then terminating, then killing.
// At most one child is current; a stopped one is forgotten at once, so its
// late output and exit never reach the owner. Main thread only.
class HelperProcess : public QObject {
    Q_OBJECT
public:
    // Between asking a stopping helper to quit, terminating and killing it.
    static constexpr auto stopGrace = std::chrono::milliseconds(1500);

    explicit HelperProcess(Clock& clock, QObject* parent = nullptr);
    // Kills what is left without telling anyone.
    ~HelperProcess() override;

    // Starts `program script`; false (logged) when it cannot be started.
    bool start(const QString& program, const QString& script);
    // A current child, running or exited with its notice still on the way.
    bool hasChild() const { return !m_process.isNull(); }
    bool isRunning() const;
    // Writes to a running child; dropped otherwise.
    void write(const QByteArray& bytes);
    // Sends `farewell` and forgets the child; terminates it after a grace
    // period and kills it after another if it is still there.
    void stop(const QByteArray& farewell);
    // Forgets the child without stopping it (it has exited or is being stopped).
    void forget();
    // Kills every child now and waits for them; the current one's exit is reported.
    void killAll();

Q_SIGNALS:
    // One complete line of the current child's output, without its line feed.
    void lineReceived(const QByteArray& line);
    // The current child ended on its own.
    void exited();

private:
    Clock& m_clock;
    QPointer<QProcess> m_process; // deletes itself once it has exited
    HelperProtocol::LineBuffer m_lineBuffer;
    Lifetime m_lifetime;
};

} // namespace zelk
