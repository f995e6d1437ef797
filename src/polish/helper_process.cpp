#include "polish/helper_process.h"

#include "core/log.h"
#include "core/task.h"

#include <QProcess>

namespace zelk {

HelperProcess::HelperProcess(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

HelperProcess::~HelperProcess() {
    m_lifetime.end();
    disconnect();
    for (QProcess* process : findChildren<QProcess*>()) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

bool HelperProcess::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

bool HelperProcess::start(const QString& program, const QString& script) {
    auto* process = new QProcess(this);
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (process != m_process)
            return;
        for (const QByteArray& line : m_lineBuffer.append(chunk)) {
            if (process != m_process)
                return; // the child was stopped while an earlier line was handled
            Q_EMIT lineReceived(line);
        }
    });
    connect(process, &QProcess::finished, this, [this, process] {
        // A child that was already stopped and replaced must not touch the new one.
        const bool current = process == m_process;
        process->deleteLater();
        if (current)
            Q_EMIT exited();
    });
    process->start(program, {script});
    if (!process->waitForStarted(10'000)) {
        qCInfo(Log::app).noquote() << QStringLiteral("本地润色 helper 启动失败：%1").arg(process->errorString());
        process->disconnect(this);
        process->deleteLater();
        return false;
    }
    m_process = process;
    return true;
}

void HelperProcess::write(const QByteArray& bytes) {
    if (m_process && m_process->state() == QProcess::Running)
        m_process->write(bytes);
}

void HelperProcess::stop(const QByteArray& farewell) {
    if (!m_process)
        return;
    write(farewell);
    QPointer<QProcess> process = m_process;
    Clock& clock = m_clock;
    spawn(
        [process, &clock](CancellationToken token) -> Task<void> {
            if (!co_await clock.sleep(stopGrace, token))
                co_return;
            if (process && process->state() != QProcess::NotRunning)
                process->terminate();
            // A helper that ignores the polite signal too is killed.
            if (!co_await clock.sleep(stopGrace, token))
                co_return;
            if (process && process->state() != QProcess::NotRunning)
                process->kill();
        },
        m_lifetime.token());
    forget();
}

void HelperProcess::forget() {
    m_process = nullptr;
    m_lineBuffer.clear();
}

void HelperProcess::killAll() {
    m_lifetime.end();
    for (QProcess* process : findChildren<QProcess*>()) {
        process->kill();
        process->waitForFinished(1000);
    }
}

} // namespace zelk
