#include "polish/local_polish_install.h"

#include "core/texts/polish.h"

#include <QFileInfo>
#include <QLocale>

namespace zelk {

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString LocalPolishInstall::interpreter() const { return m_machine.root + QStringLiteral("/venv/bin/python3"); }
QString LocalPolishInstall::modelDir() const { return m_machine.root + QStringLiteral("/gemma-4-e2b-it-4bit"); }
bool LocalPolishInstall::hasEnoughMemory() const { return m_machine.physicalMemory >= requiredMemory; }
bool LocalPolishInstall::interpreterInstalled() const { return isExecutableFile(interpreter()); }
bool LocalPolishInstall::modelInstalled() const { return QFileInfo(modelDir() + QStringLiteral("/config.json")).isFile(); }
bool LocalPolishInstall::isSupported() const {
    return hasEnoughMemory() && (m_machine.runtimeInstallable || interpreterInstalled());
}
bool LocalPolishInstall::isReady() const { return hasEnoughMemory() && interpreterInstalled() && modelInstalled(); }

QString LocalPolishInstall::stateLabel() const {
    if (!isSupported())
        return QStringLiteral("unsupported");
    if (m_installingRuntime || m_downloadProgress)
        return QStringLiteral("downloading");
    if (interpreterInstalled() && modelInstalled())
        return QStringLiteral("ready");
    if (m_lastDownloadFailed)
        return QStringLiteral("failed");
    if (interpreterInstalled())
        return QStringLiteral("model_missing");
    return QStringLiteral("no_runtime");
}

QString LocalPolishInstall::unsupportedMessage() const {
    if (!hasEnoughMemory())
        return uiText(txt::polish::needsMemory);
    if (!isSupported())
        return uiText(txt::polish::platformUnsupported);
    return {};
}

QString LocalPolishInstall::missingSizeLabel() const {
    const bool runtime = interpreterInstalled(), model = modelInstalled();
    qint64 bytes = (runtime ? 0 : m_machine.runtimeBytes) + (model ? 0 : modelBytes);
    if (runtime && model)
        bytes = m_machine.runtimeBytes + modelBytes;
    return QLocale(QLocale::English, QLocale::UnitedStates).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

double LocalPolishInstall::combinedProgress() const {
    if (m_installingRuntime)
        return m_runtimeShare * m_runtimeProgress;
    if (!m_downloadProgress)
        return -1;
    return m_runtimeShare + *m_downloadProgress * (1 - m_runtimeShare);
}

bool LocalPolishInstall::mayStartDownload() const {
    return isSupported() && !m_installingRuntime && !m_downloadProgress && !(interpreterInstalled() && modelInstalled());
}

void LocalPolishInstall::beginDownload(bool withRuntime) {
    m_lastDownloadFailed = false;
    if (!withRuntime) {
        m_runtimeShare = 0;
        return;
    }
    m_runtimeShare = runtimeShareOfDownload;
    m_runtimeProgress = 0;
    m_installingRuntime = true;
}

bool LocalPolishInstall::setDownloadProgress(std::optional<double> progress) {
    if (progress == m_downloadProgress)
        return false;
    m_downloadProgress = progress;
    return true;
}

} // namespace zelk
