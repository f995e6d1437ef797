#include "cli/transcribe.h"

#include "asr/model_locator.h"
#include "asr/two_pass_transcriber.h"
#include "asr/wav_file.h"
#include "cli/cli.h"
#include "cli/dictionary.h"
#include "cli/output.h"
#include "core/settings.h"
#include "core/sync_wait.h"
#include "core/texts/dictation.h"
#include "language/chinese_typography.h"
#include "language/personal_dictionary.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace zelk::cli {

namespace {

const QString command = QStringLiteral("transcribe");
const QString usageLine = QStringLiteral("zelk transcribe [--models DIR] [--json] [--chunk-ms N] FILE");
constexpr int minChunkMs = 10;
constexpr int maxChunkMs = 10000;
// Input frames read per step: the file is never held whole in memory.
constexpr std::size_t readFrames = 1 << 15;

double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Feeds the file to the streaming pass in pieces of `step` samples, as a
// dictation's capture would deliver them. Answers the time spent feeding.
std::optional<std::chrono::nanoseconds> feedFile(WavReader& wav, TwoPassTranscriber& transcriber, std::size_t step) {
    auto stream = Mono16kStream::create(wav.sampleRate(), wav.channels());
    if (!stream) {
        printError(command, QStringLiteral("cannot convert %1 Hz with %2 channels").arg(wav.sampleRate()).arg(wav.channels()));
        return std::nullopt;
    }
    QElapsedTimer clock;
    std::chrono::nanoseconds streamingTime{};
    std::vector<float> pending;
    auto feed = [&](bool all) {
        std::size_t at = 0;
        while (at < pending.size() && (all || pending.size() - at >= step)) {
            const std::size_t end = std::min(pending.size(), at + step);
            std::vector<float> piece(pending.begin() + std::ptrdiff_t(at), pending.begin() + std::ptrdiff_t(end));
            at = end;
            clock.start();
            syncWait(transcriber.feed(std::move(piece)));
            streamingTime += std::chrono::nanoseconds(clock.nsecsElapsed());
        }
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
    };
    std::vector<float> block;
    QString error;
    for (;;) {
        if (!wav.read(readFrames, block, &error)) {
            printError(command, error);
            return std::nullopt;
        }
        if (block.empty())
            break;
        const std::vector<float> converted = stream->convert(block.data(), block.size() / std::size_t(wav.channels()));
        pending.insert(pending.end(), converted.begin(), converted.end());
        feed(false);
    }
    const std::vector<float> rest = stream->finish();
    pending.insert(pending.end(), rest.begin(), rest.end());
    feed(true);
    return streamingTime;
}

} // namespace

int runTranscribe(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Transcribes a WAV file with the two-pass recogniser."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption models(
        QStringLiteral("models"),
        QStringLiteral("Model root holding the model folders (default: $ZELK_MODEL_DIR, then ~/.cache/zelk-asr)."),
        QStringLiteral("DIR"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print JSON with per-segment drafts, final-pass texts and timings."));
    const QCommandLineOption chunk(QStringLiteral("chunk-ms"),
                                   QStringLiteral("Audio fed per step, in milliseconds (default 100)."), QStringLiteral("N"),
                                   QStringLiteral("100"));
    parser.addOptions({help, models, json, chunk});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("WAV file of any rate and channel count."));
    if (!parser.parse(QStringList{QStringLiteral("zelk transcribe")} + args))
        return usageError(command, parser.errorText(), usageLine);
    if (parser.isSet(help)) {
        // Qt's own first line names the program file without the command.
        const QString options = parser.helpText().section(QLatin1Char('\n'), 1);
        std::fputs((QStringLiteral("Usage: ") + usageLine + QLatin1Char('\n') + options).toUtf8().constData(), stdout);
        return ok;
    }
    bool chunkOk = false;
    const int chunkMs = parser.value(chunk).toInt(&chunkOk);
    if (!chunkOk || chunkMs < minChunkMs || chunkMs > maxChunkMs)
        return usageError(command,
                          QStringLiteral("--chunk-ms takes a whole number of milliseconds from %1 to %2, not '%3'")
                              .arg(minChunkMs)
                              .arg(maxChunkMs)
                              .arg(parser.value(chunk)),
                          usageLine);
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usageError(command,
                          files.isEmpty() ? QStringLiteral("no WAV file given")
                                          : QStringLiteral("one WAV file at a time, not %1").arg(files.size()),
                          usageLine);
    if (parser.isSet(models)) {
        const QString root = parser.value(models);
        if (!QFileInfo(root).isDir()) {
            printError(command, QStringLiteral("--models %1: no such folder").arg(root));
            return failure;
        }
        // An explicit root is the whole choice: the cache's models are not mixed in.
        ModelLocator::useOnlyRoot(root);
    }

    QString error;
    const auto wav = WavReader::open(files.first(), &error);
    if (!wav) {
        printError(command, error);
        return failure;
    }
    const auto terms = readDictionaryTerms(command, std::nullopt);
    if (!terms)
        return failure;

    // The same hotwords and clean-up as a dictation.
    TwoPassTranscriber transcriber;
    syncWait(transcriber.load(PersonalDictionary::hotwordTextOf(*terms)));
    if (!transcriber.isReady()) {
        printError(command, transcriber.failureMessage().value_or(QString()));
        return failure;
    }

    transcriber.beginSession();
    const auto streamingTime = feedFile(*wav, transcriber, std::size_t(chunkMs) * 16);
    if (!streamingTime)
        return failure;
    QElapsedTimer clock;
    clock.start();
    const QString draft = syncWait(transcriber.finishStreaming());
    const QString transcript = syncWait(transcriber.finalTranscript(draft));
    const auto finishTime = std::chrono::nanoseconds(clock.nsecsElapsed());
    const QString text =
        ChineseTypography::format(PersonalDictionary::corrections(transcript, *terms, Settings::builtinLexicon()));

    if (parser.isSet(json)) {
        QJsonArray segments;
        for (const auto& s : transcriber.segments())
            segments.append(QJsonObject{{QStringLiteral("start"), double(s.startSample) / 16000.0},
                                        {QStringLiteral("end"), double(s.endSample) / 16000.0},
                                        {QStringLiteral("draft"), s.draft},
                                        {QStringLiteral("final"), s.finalText},
                                        {QStringLiteral("decodeMs"), ms(s.decodeTime)}});
        const QJsonObject out{{QStringLiteral("text"), text},
                              {QStringLiteral("transcript"), transcript},
                              {QStringLiteral("draft"), draft},
                              {QStringLiteral("duration"), transcriber.sessionDuration()},
                              {QStringLiteral("segments"), segments},
                              {QStringLiteral("streamingMs"), ms(*streamingTime)},
                              {QStringLiteral("finishMs"), ms(finishTime)}};
        printLine(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented).chopped(1)));
    } else if (!text.isEmpty()) {
        printLine(text);
    }
    transcriber.endSession();
    // Nothing heard is the same answer as an empty `zelk text`.
    if (text.isEmpty()) {
        printError(command, uiText(txt::dictation::nothingHeard));
        return failure;
    }
    return ok;
}

} // namespace zelk::cli
