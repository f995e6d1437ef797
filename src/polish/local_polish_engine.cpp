#include "polish/local_polish_engine.h"

#include "core/log.h"
#include "core/text.h"
#include "core/user_error.h"

#include <QFileInfo>

namespace zelk {

namespace {

void logInfo(const QString& message) { qCInfo(Log::app).noquote() << message; }

// A request may take 6 s plus 40 ms per character, and never more than 30 s.
constexpr double requestBaseSeconds = 6.0;
constexpr double requestSecondsPerCharacter = 0.04;
constexpr double requestMaxSeconds = 30.0;

double requestLimitSeconds(const QString& text) {
    return std::min(requestBaseSeconds + requestSecondsPerCharacter * double(text::graphemeCount(text)), requestMaxSeconds);
}

LocalPolishInstall::Machine machineOf(const LocalPolishEngine::Environment& env) {
    return {env.physicalMemory, env.root, env.runtimeInstallable, env.runtimeBytes};
}

} // namespace

LocalPolishEngine::LocalPolishEngine(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_clock(m_env.clock ? *m_env.clock : Clock::shared()),
      m_install(machineOf(m_env)), m_helper(m_clock, this),
      m_idleExit(m_clock, idleLimit, [this] { shutdown(QStringLiteral("空闲超时")); }) {
    connect(&m_helper, &HelperProcess::lineReceived, this, &LocalPolishEngine::handleLine);
    connect(&m_helper, &HelperProcess::exited, this, &LocalPolishEngine::handleTermination);
}

LocalPolishEngine::~LocalPolishEngine() {
    m_lifetime.end();
    m_idleExit.stop();
    // No helper outlives the engine.
    m_helper.killAll();
}

bool LocalPolishEngine::launchIfNeeded() {
    if (m_helper.hasChild()) {
        if (m_helper.isRunning())
            return true;
        // Exited, but its notice has not arrived yet: settle it before a new start.
        handleTermination();
    }
    if (!interpreterInstalled() || m_env.helperScript.isEmpty() || !QFileInfo(m_env.helperScript).isFile())
        return false;
    if (!m_helper.start(interpreter(), m_env.helperScript))
        return false;
    m_conversation.restart();
    if (!m_memoryPressure && m_env.memoryPressure) {
        m_memoryPressure = m_env.memoryPressure->watch([this] {
            // Deferred: the shutdown destroys the watch that is calling us. Qt drops
            // the call if the engine is gone by then.
            QMetaObject::invokeMethod(
                this, [this] { shutdown(QStringLiteral("内存压力")); }, Qt::QueuedConnection);
        });
    }
    logInfo(QStringLiteral("本地润色 helper 已拉起"));
    return true;
}

Task<bool> LocalPolishEngine::waitReady() {
    if (m_conversation.isReady())
        co_return true;
    if (!launchIfNeeded())
        co_return false;
    send(HelperProtocol::ping());
    AsyncStream<bool> waiter = m_conversation.awaitReady();
    const TaskHandle timer = after(
        m_clock, readyLimit, [this] { m_conversation.failReadyWaiters(); }, m_lifetime.token());
    auto next = waiter.next();
    const auto ready = co_await std::move(next);
    timer.cancel();
    co_return ready.value_or(false);
}

void LocalPolishEngine::prewarm() {
    if (!hasEnoughMemory() || !modelInstalled())
        return;
    if (!launchIfNeeded())
        return;
    m_idleExit.stop();
    if (!m_conversation.isReady())
        send(HelperProtocol::ping());
}

Task<std::optional<QString>> LocalPolishEngine::polish(QString text, QString tone, std::optional<QString> toneText,
                                                       std::function<void(const QString&)> onDelta) {
    if (!hasEnoughMemory() || !modelInstalled())
        co_return std::nullopt;
    const CancellationToken lifetime = m_lifetime.token();
    Task<bool> readying = waitReady();
    if (!co_await std::move(readying) || lifetime.isCancelled())
        co_return std::nullopt;
    m_idleExit.stop();
    const auto [id, done] = m_conversation.open(std::move(onDelta));

    const double limit = requestLimitSeconds(text);
    const TaskHandle watchdog = after(
        m_clock, secondsF(limit), [this, limit] { shutdown(QStringLiteral("润色超时 %1s").arg(int(limit))); },
        m_lifetime.token());

    send(HelperProtocol::polish(id, text, tone, toneText));
    auto next = done.next();
    const auto result = co_await std::move(next);
    watchdog.cancel();
    if (!lifetime.isCancelled())
        m_idleExit.kick();
    co_return result ? *result : std::nullopt;
}

void LocalPolishEngine::send(const QJsonObject& message) { m_helper.write(HelperProtocol::encode(message)); }

void LocalPolishEngine::handleLine(const QByteArray& line) {
    using namespace HelperProtocol;
    const auto message = decode(line);
    if (!message)
        return;
    if (std::holds_alternative<Ready>(*message)) {
        m_conversation.onReady();
    } else if (const auto* progress = std::get_if<Progress>(&*message)) {
        const double fraction = std::clamp(progress->fraction, 0.0, 1.0);
        setDownloadProgress(fraction);
        if (m_progressHandler)
            m_progressHandler(fraction);
        if (progress->downloaded) {
            setDownloadProgress(std::nullopt);
            m_progressHandler = {};
            m_idleExit.kick();
        }
    } else if (const auto* error = std::get_if<Error>(&*message)) {
        logInfo(QStringLiteral("本地润色 helper 错误：%1").arg(error->text));
        m_conversation.onError(*error);
        if (downloadProgress())
            failDownload(error->text);
        m_conversation.failReadyWaiters();
    } else if (const auto* output = std::get_if<Output>(&*message)) {
        m_conversation.onOutput(*output);
    }
}

void LocalPolishEngine::handleTermination() {
    cleanupProcessState();
    m_conversation.reset();
    if (downloadProgress())
        failDownload(QStringLiteral("helper 在下载中退出"));
}

void LocalPolishEngine::cleanupProcessState() {
    m_helper.forget();
    m_conversation.restart();
    m_idleExit.stop();
    m_memoryPressure.reset();
    Q_EMIT stateChanged();
}

void LocalPolishEngine::shutdown(const QString& reason) {
    if (!m_helper.hasChild())
        return;
    logInfo(QStringLiteral("本地润色 helper 退出：%1").arg(reason));
    m_helper.stop(HelperProtocol::encode(HelperProtocol::quit()));
    // The process is forgotten now, so its later exit is ignored: settle its
    // waiters here instead.
    handleTermination();
}

void LocalPolishEngine::startDownload() {
    if (!m_install.mayStartDownload())
        return;
    if (interpreterInstalled()) {
        m_install.beginDownload(false);
        startModelDownload();
        return;
    }
    m_install.beginDownload(true);
    Q_EMIT stateChanged();
    const auto region = m_env.region ? m_env.region() : DownloadMirror::Region::domestic;
    spawn(
        [this, region, install = m_env.installRuntime](CancellationToken token) -> Task<void> {
            std::optional<QString> failure;
            std::function<void(double)> progress = [this, token](double p) {
                if (token.isCancelled())
                    return;
                m_install.setRuntimeProgress(p);
                Q_EMIT stateChanged();
            };
            try {
                Task<void> installing = install(region, progress);
                co_await std::move(installing);
            } catch (const std::exception& e) {
                failure = userText(e);
            }
            if (token.isCancelled())
                co_return;
            m_install.endRuntimeInstall();
            if (failure)
                failDownload(QStringLiteral("运行时：") + *failure);
            else
                startModelDownload();
        },
        m_lifetime.token());
}

void LocalPolishEngine::startModelDownload() {
    if (modelInstalled()) {
        Q_EMIT stateChanged();
        return;
    }
    if (!launchIfNeeded()) {
        failDownload(QStringLiteral("helper 启动失败"));
        return;
    }
    m_idleExit.stop();
    setDownloadProgress(0.0);
    const auto region = m_env.region ? m_env.region() : DownloadMirror::Region::domestic;
    send(HelperProtocol::download(DownloadMirror::baseUrl(region).toString()));
}

void LocalPolishEngine::failDownload(const QString& message) {
    setDownloadProgress(std::nullopt);
    m_progressHandler = {};
    m_install.markFailed();
    logInfo(QStringLiteral("本地润色下载失败：%1").arg(message));
    Q_EMIT stateChanged();
}

void LocalPolishEngine::setDownloadProgress(std::optional<double> progress) {
    if (m_install.setDownloadProgress(progress))
        Q_EMIT stateChanged();
}

} // namespace zelk
