#include "cli/models.h"

#include "asr/asr_model_downloader.h"
#include "asr/model_catalogue.h"
#include "asr/model_listing.h"
#include "asr/model_locator.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zelk::cli {

namespace {

const char* const help =
    "Usage: zelk models                      list the model catalogue: in use (*), present or missing, size,\n"
    "                                        languages, kind and name, per role\n"
    "       zelk models use ROLE NAME        use the catalogue model NAME for ROLE (streaming or final);\n"
    "                                        NAME \"default\" returns to the built-in choice\n"
    "       zelk models download [NAME...]   download and unpack the models in use that are missing or\n"
    "                                        incomplete, or the named catalogue models\n"
    "\n"
    "Models live in ~/.cache/zelk-asr (or under $ZELK_MODEL_DIR). The download source is the\n"
    "\"asrModelBase\" preference when set, else the maker's mirror, with the model's publisher\n"
    "(the sherpa-onnx releases) as fallback.\n";

int modelsUsage(const QString& problem) {
    return usageError(QStringLiteral("models"), problem, QStringLiteral("zelk models [use ROLE NAME | download [NAME...]]"));
}

QString roleTitle(ModelRole role) {
    return role == ModelRole::streaming ? QStringLiteral("streaming models (live caption):")
                                        : QStringLiteral("final-pass models:");
}

int list() {
    const ModelCatalogue catalogue = ModelCatalogue::installed();
    for (ModelRole role : {ModelRole::streaming, ModelRole::finalPass}) {
        std::printf("%s\n", qPrintable(roleTitle(role)));
        for (const ModelListing::Listed& m : ModelListing::list(catalogue, role)) {
            const CatalogueEntry& e = m.entry;
            std::printf("%s %-8s %10s  %-16s %-11s %s\n", m.inUse ? "*" : " ", m.present ? "present" : "missing",
                        qPrintable(ModelListing::sizeText(e)), qPrintable(e.languages.join(QLatin1Char(','))),
                        qPrintable(familyName(e.kind)), qPrintable(e.name));
        }
    }
    ASRModelDownloader downloader;
    if (downloader.missing().isEmpty())
        std::printf("all models present\n");
    else
        std::printf("to download: %s\n", qPrintable(downloader.missingSizeLabel()));
    return ok;
}

std::optional<ModelRole> roleFromWord(const QString& word) {
    if (word == QLatin1String("streaming"))
        return ModelRole::streaming;
    if (word == QLatin1String("final") || word == QLatin1String("finalPass") || word == QLatin1String("final-pass"))
        return ModelRole::finalPass;
    return std::nullopt;
}

int use(const QString& roleWord, const QString& name) {
    const auto role = roleFromWord(roleWord);
    if (!role)
        return modelsUsage(QStringLiteral("unknown role \"%1\" (streaming or final)").arg(roleWord));
    if (name == QLatin1String("default")) {
        ModelLocator::chooseDefault(*role);
    } else if (ModelListing::choose(*role, name, false) != ModelListing::Choice::chosen) {
        return modelsUsage(
            QStringLiteral("the catalogue has no %1 model named \"%2\" (see `zelk models`)")
                .arg(*role == ModelRole::streaming ? QStringLiteral("streaming") : QStringLiteral("final-pass"), name));
    }
    const auto inUse = ModelLocator::entryInUse(*role);
    if (!inUse)
        return ok;
    std::printf("%s model: %s%s\n", *role == ModelRole::streaming ? "streaming" : "final-pass", qPrintable(inUse->name),
                name == QLatin1String("default") ? " (default)" : "");
    if (!ASRModelDownloader::isInstalled(RecognitionModel::from(*inUse)))
        std::printf("not downloaded yet: run `zelk models download`\n");
    return ok;
}

QString phaseWord(const ASRModelDownloader::Phase& phase) {
    switch (phase.kind) {
    case ASRModelDownloader::Phase::Kind::downloading: return QStringLiteral("downloading");
    case ASRModelDownloader::Phase::Kind::extracting: return QStringLiteral("unpacking");
    case ASRModelDownloader::Phase::Kind::failed: return QStringLiteral("failed");
    case ASRModelDownloader::Phase::Kind::idle: return QStringLiteral("done");
    }
    return {};
}

// SIGINT and SIGTERM end the event loop instead of the process, so the
// downloader is destroyed normally: the transfer stops, unpacking stops at its
// next block and the staging folder is removed.
class StopSignals {
public:
    explicit StopSignals(QEventLoop& loop) {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &loop, [this, &loop] {
            char c;
            while (::read(s_pipe[0], &c, 1) > 0)
                m_caught = true;
            loop.quit();
        });
        struct sigaction action {};
        action.sa_handler = [](int) {
            const char c = 1;
            [[maybe_unused]] const auto n = ::write(s_pipe[1], &c, 1);
        };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals() {
        if (!m_notifier)
            return;
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_notifier.reset();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
    }
    bool caught() const { return m_caught; }

private:
    static inline int s_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    bool m_caught = false;
};

int download(const QStringList& names) {
    QList<RecognitionModel> wanted;
    if (names.isEmpty()) {
        wanted = recognitionModels();
    } else {
        const ModelCatalogue catalogue = ModelCatalogue::installed();
        for (const QString& name : names) {
            const auto entry = catalogue.find(name);
            if (!entry)
                return modelsUsage(QStringLiteral("the catalogue has no model named \"%1\" (see `zelk models`)").arg(name));
            wanted << RecognitionModel::from(*entry);
        }
    }
    QList<RecognitionModel> todo;
    double bytes = 0;
    for (const RecognitionModel& m : wanted)
        if (!ASRModelDownloader::isInstalled(m) && !todo.contains(m)) {
            todo << m;
            bytes += m.bytes;
        }
    if (todo.isEmpty()) {
        std::printf("all models present\n");
        return ok;
    }

    ASRModelDownloader downloader;
    const bool tty = ::isatty(STDOUT_FILENO);
    int lastPercent = -1;
    QString lastWord;
    auto show = [&] {
        const int percent = int(downloader.progress() * 100);
        const QString word = phaseWord(downloader.phase());
        if (percent == lastPercent && word == lastWord)
            return;
        lastPercent = percent;
        lastWord = word;
        if (tty) {
            const int filled = percent / 5;
            std::printf("\r[%s%s] %3d%%  %-12s", qPrintable(QString(filled, QLatin1Char('#'))),
                        qPrintable(QString(20 - filled, QLatin1Char('-'))), percent, qPrintable(word));
        } else {
            std::printf("%s %d%%\n", qPrintable(word), percent);
        }
        std::fflush(stdout);
    };
    QEventLoop loop;
    StopSignals signals(loop);
    QObject::connect(&downloader, &ASRModelDownloader::progressChanged, show);
    QObject::connect(&downloader, &ASRModelDownloader::phaseChanged, [&] {
        show();
        if (!downloader.isBusy())
            loop.quit();
    });
    std::printf("downloading %s\n", qPrintable(fileSizeLabel(qint64(bytes))));
    std::fflush(stdout);
    downloader.start(todo);
    if (downloader.isBusy())
        loop.exec();
    if (tty)
        std::printf("\n");
    if (signals.caught()) {
        printError(QStringLiteral("models"), QStringLiteral("download stopped"));
        return failure;
    }
    if (downloader.phase().kind == ASRModelDownloader::Phase::Kind::failed) {
        // The plain cause: the screen advice of the interface text does not
        // apply on the command line.
        const auto& phase = downloader.phase();
        printError(QStringLiteral("models"), phase.detail.isEmpty() ? phase.message : phase.detail);
        return failure;
    }
    std::printf("installed\n");
    return ok;
}

} // namespace

int runModels(const QStringList& args) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(help, stdout);
        return ok;
    }
    if (args.isEmpty())
        return list();
    if (args.first() == QLatin1String("download"))
        return download(args.mid(1));
    if (args.first() == QLatin1String("use")) {
        if (args.size() != 3)
            return modelsUsage(QStringLiteral("`use` takes a role and a model name"));
        return use(args.at(1), args.at(2));
    }
    return modelsUsage(QStringLiteral("unknown subcommand '%1'").arg(args.first()));
}

} // namespace zelk::cli
