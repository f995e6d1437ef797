#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "core/timer.h"
#include "platform/memory_pressure.h"
#include "polish/download_mirror.h"
#include "polish/helper_conversation.h"
#include "polish/helper_process.h"
#include "polish/helper_protocol.h"
#include "polish/local_polish_install.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelk {

// Polishes a transcript on this machine through a helper process that runs a
// language model and speaks JSON lines on its standard input and output. The
// helper is started on demand and stopped when idle, under memory pressure or
// when a request hangs. Also drives the one-time runtime and model install.
// Main thread only. The composition root builds its Environment.
class LocalPolishEngine : public QObject {
    Q_OBJECT
public:
    // How long the helper may take to say it is ready, and to sit idle.
    static constexpr auto readyLimit = std::chrono::seconds(20);
    static constexpr auto idleLimit = std::chrono::seconds(180);

    using InstallRuntime = std::function<Task<void>(DownloadMirror::Region, std::function<void(double)> progress)>;

    struct Environment {
        Clock* clock = nullptr;
        quint64 physicalMemory = 0;
        QString root;         // ~/.cache/zelk-llm
        QString helperScript; // empty when not found
        // Whether this build knows how to install the runtime here (a runtime
        // table ships for the platform), and its approximate download size.
        bool runtimeInstallable = false;
        qint64 runtimeBytes = 0;
        InstallRuntime installRuntime;
        MemoryPressureSource* memoryPressure = nullptr; // none: never stopped for pressure
        std::function<DownloadMirror::Region()> region;
    };

    explicit LocalPolishEngine(Environment environment, QObject* parent = nullptr);
    ~LocalPolishEngine() override;

    QString interpreter() const { return m_install.interpreter(); }
    QString modelDir() const { return m_install.modelDir(); }
    bool hasEnoughMemory() const { return m_install.hasEnoughMemory(); }
    // Enough memory, and the runtime can be installed here or already is.
    bool isSupported() const { return m_install.isSupported(); }
    bool interpreterInstalled() const { return m_install.interpreterInstalled(); }
    bool modelInstalled() const { return m_install.modelInstalled(); }
    // Enough memory, interpreter and model installed.
    bool isReady() const { return m_install.isReady(); }
    bool helperRunning() const { return m_helper.isRunning(); }

    QString stateLabel() const { return m_install.stateLabel(); }
    // Why the platform is not supported, for the settings page; empty when it is.
    QString unsupportedMessage() const { return m_install.unsupportedMessage(); }
    QString missingSizeLabel() const { return m_install.missingSizeLabel(); }
    std::optional<double> downloadProgress() const { return m_install.downloadProgress(); }
    bool isInstallingRuntime() const { return m_install.isInstallingRuntime(); }
    bool lastDownloadFailed() const { return m_install.lastDownloadFailed(); }
    // Runtime and model together, 0…1; −1 when nothing is being installed.
    double combinedProgress() const { return m_install.combinedProgress(); }
    void setProgressHandler(std::function<void(double)> handler) { m_progressHandler = std::move(handler); }

    void prewarm();
    Task<std::optional<QString>> polish(QString text, QString tone, std::optional<QString> toneText,
                                        std::function<void(const QString&)> onDelta);
    void startDownload();
    void shutdown(const QString& reason);

Q_SIGNALS:
    void stateChanged();

private:
    bool launchIfNeeded();
    Task<bool> waitReady();
    void send(const QJsonObject& message);
    void handleLine(const QByteArray& line);
    void handleTermination();
    void cleanupProcessState();
    void startModelDownload();
    void failDownload(const QString& message);
    void setDownloadProgress(std::optional<double> progress);

    Environment m_env;
    Clock& m_clock;
    LocalPolishInstall m_install;
    HelperProcess m_helper; // a child, so the helper processes are found among ours
    HelperConversation m_conversation;
    std::unique_ptr<MemoryPressureWatch> m_memoryPressure;
    std::function<void(double)> m_progressHandler;
    Watchdog m_idleExit;
    Lifetime m_lifetime; // last: ends before the members its work touches
};

} // namespace zelk
