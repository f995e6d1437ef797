#pragma once

#include "asr/model_catalogue.h"
#include "core/actor.h"
#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "core/web_network_access.h"

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zelk {

// Where recognition model archives come from: base + "/" + name + ".tar.bz2".
// "asrModelBase" replaces the maker's mirror; the fallback is the publisher's
// own release downloads (each catalogue entry names its source).
namespace ModelSources {
inline const QString makerMirror = QStringLiteral("https://dl.zelk.cn/asr-models");
inline const QString fallback = QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models");
} // namespace ModelSources

// A byte count the way file managers show it: decimal units, "133.9 MB", "1.01 GB".
QString fileSizeLabel(qint64 bytes);

struct RecognitionModel {
    QString name;
    double bytes = 0; // archive size, for progress and the size label
    ModelKind kind = ModelKind::transducer;
    QString source = ModelSources::fallback;
    bool operator==(const RecognitionModel&) const = default;

    static RecognitionModel from(const CatalogueEntry& entry);
};

// The models in use, streaming first: the chosen ones, else the defaults
// (the streaming model and Qwen3).
QList<RecognitionModel> recognitionModels();

struct ModelDownloadConfig {
    // Nothing: recognitionModels() at each use, so a new choice counts at once.
    std::optional<QList<RecognitionModel>> models;
    QString makerMirror = ModelSources::makerMirror;
    // Replaces every model's own source (tests point both at a loopback server).
    std::optional<QString> fallback;
    // Free bytes on the home volume; nullopt when it cannot be read.
    std::function<std::optional<qint64>()> availableCapacity;
    // A transfer that brings less than this in any window fails: total
    // silence and a server that drips a byte now and then alike.
    Duration throughputWindow = std::chrono::seconds(60);
    qint64 minBytesPerWindow = 64 * 1024;
    // Unpacked size allowed for a model; the default is generous for
    // compressed weights and stops a decompression bomb.
    std::function<qint64(const RecognitionModel&)> unpackLimit;
};

// Fetches the missing recognition models, unpacks them into the model cache and
// says when they are in place. Main thread only.
class ASRModelDownloader : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    struct Phase {
        enum class Kind { idle, downloading, extracting, failed };
        Kind kind = Kind::idle;
        QString message; // only for failed: the text for the user interface
        QString detail;  // only for failed: the plain cause with the host, for logs and the command line
        QString model;   // only for failed: the model the install stopped at, when it got that far
        static Phase failed(QString message, QString detail = {}, QString model = {}) {
            return {Kind::failed, std::move(message), std::move(detail), std::move(model)};
        }
        bool operator==(const Phase&) const = default;
    };

    // The archive on its way: its model, the bytes received and its size (as
    // the server announced it, else the catalogue's).
    struct Transfer {
        QString model;
        qint64 received = 0;
        qint64 total = 0;
        bool operator==(const Transfer&) const = default;
    };

    using Model = RecognitionModel;
    using Config = ModelDownloadConfig;

    static constexpr qint64 requiredCapacity = 3'221'225'472; // 3 GiB
    static constexpr qint64 flushBytes = 2'097'152;           // 2 MiB written at a time
    static constexpr qint64 progressStepBytes = 262'144;      // progress reported every 256 KiB

    explicit ASRModelDownloader(Config config = Config(), Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~ASRModelDownloader() override;

    Phase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    // While an archive downloads.
    const std::optional<Transfer>& transfer() const { return m_transfer; }
    bool isBusy() const;
    // Models in use whose folder is missing or incomplete, in install order.
    QList<Model> missing() const;
    QString missingSizeLabel() const;
    // Whether a model's folder holds everything it needs.
    static bool isInstalled(const Model& model);

    // Installs what is missing; ignored while an install runs.
    void start();
    // Installs these models (those not yet complete); ignored while an install runs.
    void start(const QList<Model>& models);
    // Stops the install that runs: the transfer or the unpacking ends, models
    // installed before stay, and the phase returns to idle.
    void cancel();

    std::function<void()> onInstalled;

    // Removes what failed or interrupted installs left in the model cache
    // (archives, ".part" files, staging folders), unless an install runs
    // (here or in another process). Installs do this themselves first.
    void removeLeftovers();

Q_SIGNALS:
    void phaseChanged();
    void progressChanged();
    void transferChanged();

private:
    QList<Model> models() const;
    Task<void> install(QList<Model> models, CancellationToken token);
    // Downloads from the primary source, else the fallback; answers the host that served it.
    Task<QString> fetch(Model model, QString archive, double done, double total, CancellationToken token);
    Task<void> download(Model model, QString base, QString archive, double done, double total, CancellationToken token);
    Task<void> extract(Model model, QString archive, QString host);
    void fail(const std::exception_ptr& error);
    void setPhase(Phase phase);
    void setProgress(double progress);
    void setTransfer(std::optional<Transfer> transfer);
    QString primaryBase() const;
    QString fallbackBase(const Model& model) const;

    Config m_config;
    Clock& m_clock;
    Phase m_phase;
    double m_progress = 0;
    std::optional<Transfer> m_transfer;
    QString m_current; // the model being installed
    WebNetworkAccess m_network;
    std::shared_ptr<std::atomic<bool>> m_stopUnpacking = std::make_shared<std::atomic<bool>>(false);
    Actor m_extractor{QStringLiteral("asr-extract")};
    TaskHandle m_task;
    std::unique_ptr<QLockFile> m_lock; // while an install runs
    Lifetime m_lifetime;               // last: ends before the members its work touches
};

} // namespace zelk
