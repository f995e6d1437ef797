// links: zelk_asr
// Recognition speed on 30 s of espeak-ng speech with the real small English
// streaming model (../shared/models or $ZELK_TEST_MODELS) and a generated
// offline final pass:
//  - streaming real-time factor, and chunk in -> caption out through the
//    transcriber versus the engine's own accept() time on the same chunks
//    (captionVsEngine);
//  - after the last chunk: time to the final transcript versus the engine's
//    own decode time of the last segment (the rest is our overhead);
//  - peak resident memory;
//  - the live caption while a final pass decodes beside it, for a choice of
//    onnxruntime thread counts (BM_CaptionBesideFinalPass);
//  - the first and the second final-pass decode after a load, which warms the
//    engine up (BM_FirstFinalPassDecode).
#include "asr/final_pass_decoder.h"
#include "asr/model_locator.h"
#include "asr/sherpa_config.h"
#include "asr/sherpa_streaming_asr.h"
#include "asr/two_pass_transcriber.h"
#include "core/sync_wait.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace zelk;
using namespace zelk::bench;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t chunk = 1600; // 100 ms

struct Fixture {
    QTemporaryDir dir;
    QString streamingModel;
    std::vector<float> audio;
    std::unique_ptr<TwoPassTranscriber> transcriber;
    QString error;

    Fixture() {
        QString models = qEnvironmentVariable("ZELK_TEST_MODELS");
        if (models.isEmpty())
            models = projectDir() + QStringLiteral("/../shared/models");
        streamingModel = QDir::cleanPath(models + QStringLiteral("/streaming-en-zipformer-3.3M"));
        if (!QFileInfo::exists(streamingModel + QStringLiteral("/tokens.txt"))) {
            error = QStringLiteral("real model folder absent");
            return;
        }
        const QStringList sentences{QStringLiteral("Please turn on the lights in the kitchen."),
                                    QStringLiteral("I would like to send an email to my friend tomorrow morning."),
                                    QStringLiteral("Open the file and save the document."),
                                    QStringLiteral("The meeting starts at ten and ends before lunch."),
                                    QStringLiteral("Remember to buy milk, bread and some fresh fruit.")};
        const std::vector<float> pause(std::size_t(0.9 * 16000), 0.0f);
        for (int i = 0; audio.size() < 30 * 16000; ++i) {
            const auto s = speech(sentences[i % sentences.size()], dir);
            if (s.empty()) {
                error = QStringLiteral("espeak-ng or sox missing");
                return;
            }
            audio.insert(audio.end(), s.begin(), s.end());
            audio.insert(audio.end(), pause.begin(), pause.end());
        }
        audio.resize(30 * 16000);

        const QString root = dir.filePath(QStringLiteral("models"));
        if (!run(QStringLiteral("/usr/bin/python3"),
                 {projectDir() + QStringLiteral("/tools/gen-test-models.py"), dir.filePath(QStringLiteral("gen"))})) {
            error = QStringLiteral("model generator failed");
            return;
        }
        QDir().mkpath(root);
        QFile::link(streamingModel, QDir(root).filePath(ModelLocator::streamingModelName));
        QFile::link(dir.filePath(QStringLiteral("gen/offline-silent")), QDir(root).filePath(ModelLocator::transducerModelName));
        qputenv(ModelLocator::modelDirEnv, root.toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        const QString zelk = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../zelk"));
        transcriber = std::make_unique<TwoPassTranscriber>(std::make_shared<ModelCheck>(zelk));
        syncWait(transcriber->load(QString()));
        if (!transcriber->isReady())
            error = transcriber->state().message;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double cpuSeconds(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The engine alone, for the chunk-in -> caption-out comparison.
void BM_StreamingEngineAccept(benchmark::State& state) {
    auto& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    SherpaStreamingASR engine(f.streamingModel, SherpaConfig::threadCounts().streaming);
    for (auto _ : state) {
        engine.reset();
        Steady::duration accept{};
        for (std::size_t i = 0; i < f.audio.size(); i += chunk) {
            const auto t0 = Steady::now();
            engine.accept(std::span<const float>(f.audio.data() + i, std::min(chunk, f.audio.size() - i)));
            accept += Steady::now() - t0;
        }
        state.counters["acceptMsPerChunk"] = ms(accept) / double(f.audio.size() / chunk);
        state.counters["rtf"] = ms(accept) / 30000.0;
    }
}
BENCHMARK(BM_StreamingEngineAccept)->Unit(benchmark::kMillisecond)->Iterations(3);

// One whole 30 s dictation through the two-pass transcriber.
void BM_TwoPassSession(benchmark::State& state) {
    auto& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    TwoPassTranscriber& t = *f.transcriber;
    for (auto _ : state) {
        t.beginSession();
        Steady::duration feeding{};
        for (std::size_t i = 0; i < f.audio.size(); i += chunk) {
            std::vector<float> piece(f.audio.begin() + i, f.audio.begin() + std::min(f.audio.size(), i + chunk));
            const auto t0 = Steady::now();
            syncWait(t.feed(std::move(piece)));
            feeding += Steady::now() - t0;
        }
        const auto t0 = Steady::now();
        const QString draft = syncWait(t.finishStreaming());
        const auto t1 = Steady::now();
        const QString text = syncWait(t.finalTranscript(draft));
        const auto t2 = Steady::now();
        const auto segments = t.segments();
        const double lastDecode = segments.empty() ? 0.0 : ms(segments.back().decodeTime);
        state.counters["feedMsPerChunk"] = ms(feeding) / double(f.audio.size() / chunk);
        state.counters["engineMsPerChunk"] = ms(t.streamingEngineTime()) / double(f.audio.size() / chunk);
        state.counters["captionVsEngine"] = ms(feeding) / ms(t.streamingEngineTime());
        state.counters["rtf"] = ms(feeding) / 30000.0;
        state.counters["segments"] = double(segments.size());
        state.counters["finishStreamingMs"] = ms(t1 - t0);
        state.counters["finalTranscriptMs"] = ms(t2 - t1);
        state.counters["lastSegmentDecodeMs"] = lastDecode;
        state.counters["overheadMs"] = ms(t2 - t1) - lastDecode;
        benchmark::DoNotOptimize(text);
        t.endSession();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TwoPassSession)->Unit(benchmark::kMillisecond)->Iterations(3);

Task<FinalPassDecoder::Decoded> decoded(FinalPassDecoder& decoder, std::vector<float> samples) {
    co_return co_await decoder.decode(std::move(samples));
}

// A fresh final-pass engine: its load time (warm-up included), then the first
// and the second decode of the same 3 s of speech. Without the warm-up the
// first decode of a process took several times the second.
void BM_FirstFinalPassDecode(benchmark::State& state) {
    auto& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    const OfflineModelKind kind = OfflineModelKind::transducer(
        QDir(qEnvironmentVariable(ModelLocator::modelDirEnv)).filePath(ModelLocator::transducerModelName));
    const std::vector<float> segment(f.audio.begin(), f.audio.begin() + 3 * 16000);
    for (auto _ : state) {
        FinalPassDecoder decoder;
        const auto t0 = Steady::now();
        syncWait(decoder.load(kind, SherpaConfig::threadCounts().offline, QString()));
        const auto t1 = Steady::now();
        const auto first = syncWait(decoded(decoder, segment));
        const auto second = syncWait(decoded(decoder, segment));
        state.counters["loadMs"] = ms(t1 - t0);
        state.counters["firstDecodeMs"] = ms(first.elapsed);
        state.counters["secondDecodeMs"] = ms(second.elapsed);
        state.counters["firstOverSecond"] = ms(first.elapsed) / std::max(0.001, ms(second.elapsed));
    }
}
BENCHMARK(BM_FirstFinalPassDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

// The live caption with a final pass busy beside it, as while the user keeps
// talking after an endpoint. range(0) streaming threads, range(1) final-pass
// threads; range(1) = 0 runs the caption alone. The only real model here is
// the streaming one, so a second instance of it, decoding the same audio over
// and over, stands in for the offline recogniser: the onnxruntime pools behave
// the same. The caption is fed as fast as it can go; worstChunkMs is the
// slowest 100 ms chunk, rtf its total time over the audio's.
void BM_CaptionBesideFinalPass(benchmark::State& state) {
    auto& f = fixture();
    if (f.audio.empty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    const auto streamingThreads = int32_t(state.range(0)), offlineThreads = int32_t(state.range(1));
    SherpaStreamingASR caption(f.streamingModel, streamingThreads);
    std::unique_ptr<SherpaStreamingASR> finalPass;
    if (offlineThreads > 0)
        finalPass = std::make_unique<SherpaStreamingASR>(f.streamingModel, offlineThreads);
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> passes{0};
        std::thread load;
        if (finalPass)
            load = std::thread([&] {
                while (!stop) {
                    finalPass->reset();
                    for (std::size_t i = 0; i < f.audio.size() && !stop; i += 16000)
                        finalPass->accept(
                            std::span<const float>(f.audio.data() + i, std::min<std::size_t>(16000, f.audio.size() - i)));
                    ++passes;
                }
            });
        caption.reset();
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        Steady::duration total{}, worst{};
        for (std::size_t i = 0; i < f.audio.size(); i += chunk) {
            const auto t0 = Steady::now();
            caption.accept(std::span<const float>(f.audio.data() + i, std::min(chunk, f.audio.size() - i)));
            const auto took = Steady::now() - t0;
            total += took;
            worst = std::max(worst, took);
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        stop = true;
        if (load.joinable())
            load.join();
        // CPU the whole process burnt meanwhile (both recognisers, spinning
        // included) per second of audio captioned: unlike the times above, it
        // hardly depends on what else the machine runs.
        state.counters["cpuPerAudioSecond"] = (cpuSeconds(after) - cpuSeconds(before)) / 30.0;
        state.counters["meanChunkMs"] = ms(total) / double(f.audio.size() / chunk);
        state.counters["worstChunkMs"] = ms(worst);
        state.counters["rtf"] = ms(total) / 30000.0;
        state.counters["finalPassLoops"] = passes.load();
    }
    const auto chosen = SherpaConfig::threadCounts();
    state.SetLabel(QStringLiteral("this machine: %1 + %2").arg(chosen.streaming).arg(chosen.offline).toStdString());
}
BENCHMARK(BM_CaptionBesideFinalPass)
    ->Args({2, 0})
    ->Args({1, 0})
    ->Args({2, 4})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
