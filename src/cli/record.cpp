#include "cli/record.h"

#include "asr/audio_capture.h"
#include "asr/mic_devices.h"
#include "asr/wav_file.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/sync_wait.h"
#include "platform/linux/pulse_audio_input.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace zelk::cli {

namespace {

const QString command = QStringLiteral("record");
const QString usageLine = QStringLiteral("zelk record SECONDS FILE.wav | zelk record --list");
constexpr double maxSeconds = 3600;

const char* const help =
    "Usage: zelk record SECONDS FILE.wav   record the chosen microphone (16 kHz mono float WAV)\n"
    "       zelk record --list             list the microphones (uid, name, \"bluetooth\")\n"
    "\n"
    "The microphone is the \"micDeviceUID\" preference when it is plugged in, else the\n"
    "system default. The file holds exactly what the recogniser would receive.\n";

int list() {
    PulseAudioInput input;
    const auto devices = MicDevices::inputDevices(input);
    if (devices.isEmpty()) {
        std::fprintf(stderr, "zelk record: no microphone found (is PulseAudio or PipeWire running?)\n");
        return failure;
    }
    const auto chosen = MicDevices::selectedUID();
    for (const auto& d : devices)
        std::printf("%s%s\t%s%s\n", chosen == d.uid ? "* " : "", qPrintable(d.uid), qPrintable(d.name),
                    d.isBluetooth ? "\tbluetooth" : "");
    return ok;
}

struct Recorded {
    std::mutex mutex;
    std::vector<float> samples;
    float peakLevel = 0;
    bool interrupted = false; // main thread only
};

// Records until `seconds` have passed or the source goes away (the sound server
// stopped, the microphone was unplugged or the default changed).
Task<void> record(AudioCapture& capture, Recorded& out, double seconds) {
    AudioCapture::ChunkHandler onChunk = [&out](std::vector<float> samples, float level) {
        std::lock_guard lock(out.mutex);
        out.samples.insert(out.samples.end(), samples.begin(), samples.end());
        out.peakLevel = std::max(out.peakLevel, level);
    };
    co_await capture.start(std::move(onChunk), 20.0);
    CancellationSource interruption;
    capture.onConfigurationChange = [&out, &interruption] {
        out.interrupted = true;
        interruption.cancel();
    };
    auto waited = Clock::shared().sleep(secondsF(seconds), interruption.token());
    co_await std::move(waited);
    capture.onConfigurationChange = nullptr;
    capture.stop();
}

// The output is checked before the microphone opens, so a wrong path costs no
// recording: an existing folder, or a folder that cannot be created or written.
std::optional<QString> outputProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("%1: is a folder, not a file").arg(path);
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1: not a regular file").arg(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("%1: cannot create the folder %2").arg(path, folder);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("%1: the folder %2 is not writable").arg(path, folder);
    return std::nullopt;
}

} // namespace

int runRecord(const QStringList& args) {
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(help, stdout);
        return ok;
    }
    if (args == QStringList{QStringLiteral("--list")})
        return list();
    if (args.size() != 2)
        return usageError(command, QStringLiteral("expected SECONDS and FILE.wav, or --list"), usageLine);
    bool numeric = false;
    const double seconds = args[0].toDouble(&numeric);
    if (!numeric || !(seconds > 0) || seconds > maxSeconds)
        return usageError(
            command, QStringLiteral("SECONDS must be a number above 0 and at most %1, not '%2'").arg(maxSeconds).arg(args[0]),
            usageLine);
    const QString output = args[1];
    if (const auto problem = outputProblem(output)) {
        printError(command, *problem);
        return failure;
    }
    Recorded recorded; // outlives the capture that feeds it
    AudioCapture capture(std::make_shared<PulseAudioInput>());
    try {
        syncWait(record(capture, recorded, seconds));
    } catch (const CaptureError& e) {
        printError(command, e.errorCase() == CaptureError::Case::timeout
                                ? QStringLiteral("the microphone did not open within 20 s")
                                : e.userMessage());
        return failure;
    } catch (const std::exception& e) {
        printError(command, QStringLiteral("the microphone failed to start: %1").arg(QString::fromUtf8(e.what())));
        return failure;
    }
    std::lock_guard lock(recorded.mutex);
    const double recordedSeconds = double(recorded.samples.size()) / 16000.0;
    QString error;
    // What arrived is kept even when the recording was cut short.
    if (!writeFileAtomically(output, encodeWav(recorded.samples), &error)) {
        printError(command, error);
        return failure;
    }
    printLine(QString::asprintf("%s: %zu samples, %.2f s, 16000 Hz mono float, peak level %.2f", qPrintable(output),
                                recorded.samples.size(), recordedSeconds, double(recorded.peakLevel)));
    if (recorded.interrupted) {
        printError(command, QStringLiteral("the recording stopped after %1 s of %2 s: the sound server went away or the "
                                           "microphone changed; %3 holds what arrived")
                                .arg(recordedSeconds, 0, 'f', 2)
                                .arg(seconds)
                                .arg(output));
        return failure;
    }
    return ok;
}

} // namespace zelk::cli
