#include "cli/record.h"

#include "asr/audio_capture.h"
#include "asr/mic_devices.h"
#include "asr/wav_file.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/recording_output.h"
#include "core/clock.h"
#include "core/sync_wait.h"
#include "platform/linux/pulse_audio_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace zelk::cli {

namespace {

const QString command = QStringLiteral("record");
const QString usageLine = QStringLiteral("zelk record SECONDS FILE.wav | zelk record --list");
constexpr double maxSeconds = 3600;
// A 16 kHz mono float WAV: the header before the samples.
constexpr qint64 wavHeaderBytes = 58;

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
    // Opened before the microphone: a wrong path or a full disk costs no recording.
    QString error;
    const auto file = RecordingOutput::open(output, wavHeaderBytes + qint64(std::ceil(seconds * 16000)) * 4, &error);
    if (!file) {
        printError(command, error);
        return failure;
    }
    Recorded recorded; // outlives the capture that feeds it
    AudioCapture capture(std::make_shared<PulseAudioInput>());
    try {
        syncWait(record(capture, recorded, seconds));
    } catch (const CaptureError& e) {
        file->discard();
        printError(command, e.errorCase() == CaptureError::Case::timeout
                                ? QStringLiteral("the microphone did not open within 20 s")
                                : e.userMessage());
        return failure;
    } catch (const std::exception& e) {
        file->discard();
        printError(command, QStringLiteral("the microphone failed to start: %1").arg(QString::fromUtf8(e.what())));
        return failure;
    }
    std::lock_guard lock(recorded.mutex);
    const double recordedSeconds = double(recorded.samples.size()) / 16000.0;
    // What arrived is kept even when the recording was cut short, and even
    // when the output cannot take it.
    const QByteArray wav = encodeWav(recorded.samples);
    if (!file->write(wav, &error)) {
        if (const auto kept = RecordingOutput::keepElsewhere(wav))
            printError(
                command,
                QStringLiteral("%1; the recording (%2 s) was kept in %3").arg(error).arg(recordedSeconds, 0, 'f', 2).arg(*kept));
        else
            printError(command, QStringLiteral("%1; no other place could keep the recording either").arg(error));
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
