#include "asr/asr_model_downloader.h"

#include "asr/asr_error.h"
#include "asr/model_archive.h"
#include "asr/model_folder.h"
#include "asr/model_locator.h"
#include "core/async_stream.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/texts/download.h"
#include "core/timer.h"
#include "core/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkReply>
#include <QPointer>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>

namespace zelk {

namespace {

// Why an install ended, in the three forms its readers need.
struct InstallFailure {
    QString message; // for the user interface
    QString detail;  // the plain cause, for the command line
    QString log;
    int httpStatus = 0;

    static InstallFailure plain(QString text, int status = 0) { return {text, text, text, status}; }
};

struct Cancelled {};

InstallFailure describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const InstallFailure& e) {
        return e;
    } catch (const std::exception& e) {
        return {userText(e), userText(e), logText(e), 0};
    } catch (...) {
    }
    return {};
}

QString cacheEntry(const QString& name) { return QDir(ModelLocator::cacheDir()).filePath(name); }

// Archives and ".part" files are only ever there while an install runs, and
// staging folders only while one unpacks: whatever the holder of the install
// lock finds of them is left over from one that failed or was killed.
void removeCacheLeftovers() {
    const QDir cache(ModelLocator::cacheDir());
    for (const QString& left : cache.entryList({QStringLiteral(".unpacking-*"), QStringLiteral(".replaced-*")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        QDir(cache.filePath(left)).removeRecursively();
    for (const QString& left : cache.entryList({QStringLiteral("*.tar.bz2"), QStringLiteral("*.tar.bz2.part")},
                                               QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFile::remove(cache.filePath(left)))
            qCInfo(Log::asr()).noquote() << QStringLiteral("已清除未完成安装留下的文件：%1").arg(left);
    }
}

std::optional<qint64> homeVolumeCapacity() {
    QStorageInfo info(folders::home());
    if (!info.isValid() || !info.isReady() || info.bytesAvailable() < 0)
        return std::nullopt;
    return info.bytesAvailable();
}

qint64 defaultUnpackLimit(const RecognitionModel& model) {
    // Compressed weights shrink little; four times the archive is ample.
    return std::max<qint64>(qint64(model.bytes) * 4, qint64(64) << 20);
}

InstallFailure httpError(const QString& host, int status) {
    return InstallFailure::plain(uiText(txt::download::httpError{.host = host, .status = status}), status);
}

// The network's own words ("Host dl.zelk.cn not found") stay for the command
// line and the log; the user interface says what it means and what to do.
InstallFailure networkError(const QString& host, const QNetworkReply& reply) {
    InstallFailure f = InstallFailure::plain(uiText(txt::download::networkError{.host = host, .reason = reply.errorString()}));
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: f.message = uiText(txt::download::offline{.host = host}); break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: f.message = uiText(txt::download::unreachable{.host = host}); break;
    case QNetworkReply::SslHandshakeFailedError: f.message = uiText(txt::download::insecure{.host = host}); break;
    default: break;
    }
    return f;
}

InstallFailure writeError(const QFile& f) {
    return InstallFailure::plain(uiText(txt::download::writeFailed{.reason = f.errorString()}));
}

InstallFailure notPublished(const RecognitionModel& model, const QString& primaryHost, const QString& fallbackHost) {
    InstallFailure f;
    f.message = uiText(txt::download::notPublished);
    f.detail = QStringLiteral(
                   "%1 is not published on %2 or %3 (both answered HTTP 404); run `zelk models` to see the "
                   "catalogue and `zelk models use ROLE NAME` to pick another model")
                   .arg(model.name, primaryHost, fallbackHost);
    f.log = f.detail;
    f.httpStatus = 404;
    return f;
}

// The bytes of one response on their way into the ".part" file, with the
// checks that tell a model archive from an error page or a cut transfer.
class ArchiveReceiver {
public:
    ArchiveReceiver(QFile& part, QString host) : m_part(part), m_host(std::move(host)) {
        m_buffer.reserve(int(ASRModelDownloader::flushBytes));
    }

    qint64 received() const { return m_received; }
    std::optional<qint64> expected() const { return m_expected; }

    // Checks the status and headers once they are known.
    void checkHead(QNetworkReply& reply, bool finished) {
        if (m_headChecked || (!finished && reply.bytesAvailable() == 0))
            return;
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() && !finished)
            return;
        m_headChecked = true;
        if (!status.isValid())
            throw networkError(m_host, reply);
        if (status.toInt() != 200)
            throw httpError(m_host, status.toInt());
        if (reply.header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("text/html")))
            throw webPage();
        if (const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader); length.isValid())
            m_expected = length.toLongLong();
    }

    // Takes what arrived; answers how many bytes.
    qint64 take(QNetworkReply& reply) {
        // bounded: drained at every readyRead and written on in 2 MiB pieces
        const QByteArray data = reply.readAll();
        m_buffer.append(data);
        m_received += data.size();
        checkMagic(false);
        while (m_buffer.size() >= ASRModelDownloader::flushBytes) {
            if (m_part.write(m_buffer.constData(), ASRModelDownloader::flushBytes) != ASRModelDownloader::flushBytes)
                throw writeError(m_part);
            m_buffer.remove(0, int(ASRModelDownloader::flushBytes));
        }
        return data.size();
    }

    // After the last byte: the transfer must be whole; then the ".part" file
    // becomes the archive.
    void finish(QNetworkReply& reply, const QString& archive) {
        if (m_expected && m_received < *m_expected)
            throw InstallFailure::plain(
                uiText(txt::download::cutOff{.expected = *m_expected, .host = m_host, .received = m_received}));
        if (reply.error() != QNetworkReply::NoError)
            throw networkError(m_host, reply);
        checkMagic(true);
        if (!m_buffer.isEmpty() && m_part.write(m_buffer) != m_buffer.size())
            throw writeError(m_part);
        m_part.close();
        if (m_part.error() != QFileDevice::NoError)
            throw writeError(m_part);
        QFile::remove(archive);
        if (!m_part.rename(archive))
            throw writeError(m_part);
    }

private:
    InstallFailure webPage() const { return InstallFailure::plain(uiText(txt::download::webPage{.host = m_host})); }

    // bzip2 streams start with "BZh"; an error page in any other dress does not.
    void checkMagic(bool atEnd) {
        if (m_magicChecked || (!atEnd && m_received < 3))
            return;
        m_magicChecked = true;
        const QByteArray head = m_buffer.left(3);
        if (head == "BZh")
            return;
        if (head.trimmed().startsWith('<'))
            throw webPage();
        throw InstallFailure::plain(uiText(txt::download::notArchive{.host = m_host}));
    }

    QFile& m_part;
    QString m_host;
    QByteArray m_buffer;
    qint64 m_received = 0;
    std::optional<qint64> m_expected;
    bool m_headChecked = false;
    bool m_magicChecked = false;
};

// Bytes seen in the current window, and the verdict once a window fell short.
struct ThroughputMeter {
    Duration windowStart{};
    qint64 windowBytes = 0;
    std::optional<InstallFailure> verdict;
};

enum class ReplyEvent { data, finished };

// Checks every second whether the current window brought enough bytes; when
// one did not, records the verdict and aborts the reply.
TaskHandle watchThroughput(Clock& clock, const ModelDownloadConfig& config, ThroughputMeter& meter, QPointer<QNetworkReply> reply,
                           QString host, CancellationToken token) {
    return every(
        clock, std::chrono::seconds(1),
        [&clock, &config, &meter, reply, host] {
            if (meter.verdict || clock.now() - meter.windowStart < config.throughputWindow)
                return;
            if (meter.windowBytes >= config.minBytesPerWindow) {
                meter.windowStart = clock.now();
                meter.windowBytes = 0;
                return;
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(config.throughputWindow).count();
            meter.verdict = InstallFailure::plain(
                meter.windowBytes == 0
                    ? uiText(txt::download::timedOut{.host = host})
                    : uiText(txt::download::tooSlow{.bytes = meter.windowBytes, .host = host, .seconds = seconds}));
            if (reply)
                reply->abort();
        },
        token);
}

} // namespace

QString fileSizeLabel(qint64 bytes) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1000'000)
        return en.toString(double(bytes) / 1e3, 'f', 0) + QStringLiteral(" KB");
    if (bytes < 1000'000'000)
        return en.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return en.toString(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

RecognitionModel RecognitionModel::from(const CatalogueEntry& entry) {
    return {entry.name, double(entry.bytes), entry.kind, entry.source};
}

QList<RecognitionModel> recognitionModels() {
    QList<RecognitionModel> models;
    for (ModelRole role : {ModelRole::streaming, ModelRole::finalPass})
        if (const auto entry = ModelLocator::entryInUse(role))
            models << RecognitionModel::from(*entry);
    return models;
}

ASRModelDownloader::ASRModelDownloader(Config config, Clock& clock, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_clock(clock) {
    if (!m_config.availableCapacity)
        m_config.availableCapacity = homeVolumeCapacity;
    if (!m_config.unpackLimit)
        m_config.unpackLimit = defaultUnpackLimit;
}

ASRModelDownloader::~ASRModelDownloader() {
    m_lifetime.end();
    m_task.cancel();
    m_lock.reset();
    // An unpacking in progress stops at its next block and removes its staging
    // folder before the extractor's thread is joined.
    m_stopUnpacking->store(true);
}

bool ASRModelDownloader::isBusy() const {
    return m_phase.kind == Phase::Kind::downloading || m_phase.kind == Phase::Kind::extracting;
}

QList<RecognitionModel> ASRModelDownloader::models() const { return m_config.models.value_or(recognitionModels()); }

bool ASRModelDownloader::isInstalled(const Model& model) { return ModelLocator::usableDir(model.name, model.kind).has_value(); }

QList<ASRModelDownloader::Model> ASRModelDownloader::missing() const {
    QList<Model> result;
    for (const Model& m : models())
        if (!isInstalled(m))
            result.append(m);
    return result;
}

QString ASRModelDownloader::missingSizeLabel() const {
    double sum = 0;
    for (const Model& m : missing())
        sum += m.bytes;
    return fileSizeLabel(qint64(sum));
}

QString ASRModelDownloader::primaryBase() const { return Settings::asrModelBase().value_or(m_config.makerMirror); }

QString ASRModelDownloader::fallbackBase(const Model& model) const { return m_config.fallback.value_or(model.source); }

void ASRModelDownloader::setPhase(Phase phase) {
    if (phase == m_phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void ASRModelDownloader::setProgress(double progress) {
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void ASRModelDownloader::start() { start(models()); }

void ASRModelDownloader::start(const QList<Model>& models) {
    if (isBusy())
        return;
    QList<Model> todo;
    for (const Model& m : models)
        if (!isInstalled(m))
            todo << m;
    if (todo.isEmpty()) {
        setPhase({});
        return;
    }
    const auto capacity = m_config.availableCapacity();
    if (capacity && *capacity < requiredCapacity) {
        const QString message = uiText(txt::download::diskFull);
        setPhase(Phase::failed(message, message));
        return;
    }
    setPhase({Phase::Kind::downloading, {}, {}, {}});
    setProgress(0);
    m_task = spawn([this, todo](CancellationToken token) { return install(todo, token); }, m_lifetime.token());
}

void ASRModelDownloader::removeLeftovers() {
    if (isBusy() || !QFileInfo(ModelLocator::cacheDir()).isDir())
        return;
    QLockFile lock(QDir(ModelLocator::cacheDir()).filePath(QStringLiteral(".download.lock")));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        removeCacheLeftovers();
}

void ASRModelDownloader::fail(const std::exception_ptr& error) {
    const InstallFailure f = describe(error);
    qCCritical(Log::asr()).noquote() << QStringLiteral("模型下载失败：%1").arg(f.log);
    setTransfer(std::nullopt);
    setPhase(Phase::failed(ModelLocator::publicText(f.message), f.detail, std::exchange(m_current, {})));
}

void ASRModelDownloader::cancel() {
    if (!isBusy())
        return;
    qCInfo(Log::asr()).noquote() << QStringLiteral("模型下载已取消：%1").arg(m_current);
    m_task.cancel();
    // An unpacking in progress stops at its next block; the next install starts with a fresh flag.
    m_stopUnpacking->store(true);
    m_stopUnpacking = std::make_shared<std::atomic<bool>>(false);
    m_lock.reset();
    m_current.clear();
    setTransfer(std::nullopt);
    setPhase({});
}

void ASRModelDownloader::setTransfer(std::optional<Transfer> transfer) {
    if (transfer == m_transfer)
        return;
    m_transfer = std::move(transfer);
    Q_EMIT transferChanged();
}

Task<void> ASRModelDownloader::install(QList<Model> models, CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    double total = 0;
    for (const Model& m : models)
        total += m.bytes;
    double done = 0;
    std::exception_ptr failure;
    try {
        const QString cache = ModelLocator::cacheDir();
        if (!QDir().mkpath(cache))
            throw InstallFailure::plain(uiText(txt::download::cannotCreateFolder{.folder = cache}));
        // One install per cache at a time: two would share the ".part" files
        // and staging folders. A lock left by a killed process is taken over.
        // Held by the object, not this frame: a destroyed downloader lets go at once.
        m_lock = std::make_unique<QLockFile>(QDir(cache).filePath(QStringLiteral(".download.lock")));
        m_lock->setStaleLockTime(0);
        if (!m_lock->tryLock(0))
            throw InstallFailure::plain(uiText(txt::download::alreadyRunning));
        removeCacheLeftovers();

        for (const Model& model : models) {
            m_current = model.name;
            const QString archive = cacheEntry(model.name + QStringLiteral(".tar.bz2"));
            auto fetched = fetch(model, archive, done, total, token);
            const QString host = co_await std::move(fetched);
            if (alive.isCancelled() || token.isCancelled())
                co_return;
            setPhase({Phase::Kind::extracting, {}, {}, {}});
            auto unpacked = extract(model, archive, host);
            co_await std::move(unpacked);
            if (alive.isCancelled() || token.isCancelled())
                co_return;
            QFile::remove(archive);
            done += model.bytes;
            setProgress(total > 0 ? done / total : 1.0);
            setPhase({Phase::Kind::downloading, {}, {}, {}});
            qCInfo(Log::asr()).noquote() << QStringLiteral("模型安装完成：%1").arg(model.name);
        }
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancelled: cancel() has already put everything back.
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    if (failure) {
        // A failed model's archive or part would otherwise wait for the next install.
        removeCacheLeftovers();
        m_lock.reset();
        fail(failure);
        co_return;
    }
    m_current.clear();
    m_lock.reset();
    setPhase({});
    setProgress(1);
    if (onInstalled)
        onInstalled();
}

Task<QString> ASRModelDownloader::fetch(Model model, QString archive, double done, double total, CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    const QString primary = primaryBase();
    const QString fallback = fallbackBase(model);
    std::exception_ptr first;
    try {
        auto primaryDownload = download(model, primary, archive, done, total, token);
        co_await std::move(primaryDownload);
        co_return QUrl(primary).host();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        first = std::current_exception();
    }
    if (alive.isCancelled() || primary == fallback)
        std::rethrow_exception(first);
    const InstallFailure primaryFailure = describe(first);
    qCInfo(Log::asr()).noquote()
        << QStringLiteral("主源下载失败（%1），回退备用源 %2").arg(primaryFailure.detail, QUrl(fallback).host());
    std::exception_ptr second;
    try {
        auto fallbackDownload = download(model, fallback, archive, done, total, token);
        co_await std::move(fallbackDownload);
        co_return QUrl(fallback).host();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        second = std::current_exception();
    }
    const InstallFailure fallbackFailure = describe(second);
    qCInfo(Log::asr()).noquote() << QStringLiteral("备用源下载失败（%1）").arg(fallbackFailure.detail);
    if (primaryFailure.httpStatus == 404 && fallbackFailure.httpStatus == 404)
        throw notPublished(model, QUrl(primary).host(), QUrl(fallback).host());
    // The source the user chose speaks first: its error is the one that says
    // what went wrong with their setup, not the fallback's.
    std::rethrow_exception(first);
}

Task<void> ASRModelDownloader::download(Model model, QString base, QString archive, double done, double total,
                                        CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    const QUrl url(base + QLatin1Char('/') + model.name + QStringLiteral(".tar.bz2"), QUrl::StrictMode);
    if (!isWebAddress(url))
        throw ASRError::modelNotFound(model.name);

    QFile part(archive + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw writeError(part);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = m_network.get(request);
    // Small reads: memory stays bounded and progress moves in steps of this size.
    reply->setReadBufferSize(progressStepBytes);
    // The reply may already be gone with the network manager of a destroyed downloader.
    struct ReplyGuard {
        QPointer<QNetworkReply> reply;
        ~ReplyGuard() {
            if (reply) {
                reply->disconnect();
                reply->abort();
                reply->deleteLater();
            }
        }
    } replyGuard{reply};
    AsyncStream<ReplyEvent> events;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [events] { events.yield(ReplyEvent::data); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [events] { events.yield(ReplyEvent::finished); });
    const auto cancelled = token.onCancel([events] { events.finish(); });

    // A server that sends too little in a window is given up, on our clock.
    ThroughputMeter meter{m_clock.now(), 0, {}};
    const TaskHandle watchdog = watchThroughput(m_clock, m_config, meter, reply, url.host(), token);
    struct StopWatchdog {
        const TaskHandle& handle;
        ~StopWatchdog() { handle.cancel(); }
    } stopWatchdog{watchdog};

    ArchiveReceiver receiver(part, url.host());
    qint64 reported = 0;
    setTransfer(Transfer{model.name, 0, qint64(model.bytes)});
    for (;;) {
        auto next = events.next();
        const std::optional<ReplyEvent> event = co_await std::move(next);
        if (!event || token.isCancelled() || alive.isCancelled() || !reply)
            throw Cancelled{};
        if (meter.verdict)
            throw *meter.verdict;
        receiver.checkHead(*reply, *event == ReplyEvent::finished);
        meter.windowBytes += receiver.take(*reply);
        if (receiver.received() - reported >= progressStepBytes) {
            reported = receiver.received();
            setTransfer(Transfer{model.name, reported, receiver.expected().value_or(qint64(model.bytes))});
            setProgress((done + std::min(double(reported), model.bytes)) / total);
        }
        if (*event == ReplyEvent::finished)
            break;
    }
    receiver.finish(*reply, archive);
    setTransfer(std::nullopt);
}

Task<void> ASRModelDownloader::extract(Model model, QString archive, QString host) {
    // Unpacked into a staging folder and checked there: an archive that fails
    // half-way, or lacks a file, never leaves a folder that looks installed.
    // A complete folder then replaces whatever incomplete one was in its place.
    struct Outcome {
        bool incomplete = false;
        QString reason;
    };
    const ModelArchive::Limits limits{m_config.unpackLimit(model)};
    auto job = m_extractor.run([model, archive, limits, stop = m_stopUnpacking]() -> std::optional<Outcome> {
        const QString staging = cacheEntry(QStringLiteral(".unpacking-") + model.name);
        const QString aside = cacheEntry(QStringLiteral(".replaced-") + model.name);
        const QString target = cacheEntry(model.name);
        struct Cleanup {
            QString staging, aside;
            ~Cleanup() {
                QDir(staging).removeRecursively();
                QDir(aside).removeRecursively();
            }
        } cleanup{staging, aside};
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging))
            return Outcome{false, QStringLiteral("cannot create %1").arg(staging)};
        if (auto failed = ModelArchive::unpack(archive, staging, limits, *stop))
            return Outcome{true, *failed};
        const QString unpacked = QDir(staging).filePath(model.name);
        if (auto fault = ModelFolder::fault(unpacked, ModelFolder::filesFor(unpacked, model.kind)))
            return Outcome{true, *fault};
        if (QFileInfo::exists(target) && !QDir().rename(target, aside))
            return Outcome{false, QStringLiteral("cannot move the incomplete %1 aside").arg(target)};
        if (!QDir().rename(unpacked, target))
            return Outcome{false, QStringLiteral("cannot move the model into %1").arg(target)};
        return std::nullopt;
    });
    const std::optional<Outcome> outcome = co_await std::move(job);
    if (!outcome)
        co_return;
    if (!outcome->incomplete)
        throw InstallFailure::plain(outcome->reason);
    const ASRError error = ASRError::modelNotFound(model.name);
    InstallFailure f;
    f.message = error.userMessage();
    f.detail = QStringLiteral("%1.tar.bz2 (from %2) is not a usable model: %3").arg(model.name, host, outcome->reason);
    f.log = error.logDetail() + QStringLiteral(" ") + f.detail;
    throw f;
}

} // namespace zelk
