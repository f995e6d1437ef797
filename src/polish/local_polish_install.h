#pragma once

#include <QString>

#include <optional>

namespace zelk {

// Where the local polish runtime and model live, whether this machine can have
// them, and how far their install has come. It changes nothing on disk; the
// engine drives the install and reports each change.
class LocalPolishInstall {
public:
    static constexpr quint64 requiredMemory = 17179869184ULL; // 16 GiB
    static constexpr qint64 modelBytes = 3590000000LL;
    // The runtime's part of the combined progress when both are fetched.
    static constexpr double runtimeShareOfDownload = 0.15;

    struct Machine {
        quint64 physicalMemory = 0;
        QString root; // ~/.cache/zelk-llm
        // Whether this build knows how to install the runtime here (a runtime
        // table ships for the platform), and its approximate download size.
        bool runtimeInstallable = false;
        qint64 runtimeBytes = 0;
    };

    explicit LocalPolishInstall(Machine machine) : m_machine(std::move(machine)) {}

    QString interpreter() const;
    QString modelDir() const;
    bool hasEnoughMemory() const;
    // Enough memory, and the runtime can be installed here or already is.
    bool isSupported() const;
    bool interpreterInstalled() const;
    bool modelInstalled() const;
    // Enough memory, interpreter and model installed.
    bool isReady() const;

    QString stateLabel() const;
    // Why the platform is not supported, for the settings page; empty when it is.
    QString unsupportedMessage() const;
    QString missingSizeLabel() const;

    std::optional<double> downloadProgress() const { return m_downloadProgress; }
    bool isInstallingRuntime() const { return m_installingRuntime; }
    bool lastDownloadFailed() const { return m_lastDownloadFailed; }
    // Runtime and model together, 0…1; −1 when nothing is being installed.
    double combinedProgress() const;

    // Supported, something is missing and no install is under way.
    bool mayStartDownload() const;
    // A new install starts, with the runtime first or with the model alone.
    void beginDownload(bool withRuntime);
    void setRuntimeProgress(double progress) { m_runtimeProgress = progress; }
    void endRuntimeInstall() { m_installingRuntime = false; }
    // Answers whether it changed.
    bool setDownloadProgress(std::optional<double> progress);
    void markFailed() { m_lastDownloadFailed = true; }

private:
    Machine m_machine;
    std::optional<double> m_downloadProgress;
    double m_runtimeShare = 0;
    double m_runtimeProgress = 0;
    bool m_installingRuntime = false;
    bool m_lastDownloadFailed = false;
};

} // namespace zelk
