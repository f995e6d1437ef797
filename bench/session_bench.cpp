// links: zelk_session
// From finish() to the text on its way into the target, polish off, with the
// real small English streaming model (../shared/models or $ZELK_TEST_MODELS)
// and a generated offline final pass, next to the decode time of the last
// segment. The desktop is the recording fake (the clipboard write is the
// moment the injector has the text); the microphone hands espeak-ng speech
// to the controller in 100 ms blocks as the audio thread would.
#include "asr/model_locator.h"
#include "core/settings.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_global_key_source.h"
#include "fakes/fake_microphone.h"
#include "fakes/fake_rewrite_panel.h"
#include "support/real_session.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>

using namespace zelk;
using namespace zelk::bench;
using namespace zelk::test;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t chunk = 1600;

bool spinUntil(const std::function<bool()>& pred, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Fixture {
    QTemporaryDir dir;
    QString error;
    std::vector<float> audio;
    RealClock clock;
    FakeDesktop desktop;
    std::unique_ptr<DesktopServices> services;
    FakeMicrophone* mic = nullptr;
    std::unique_ptr<RealSession> stack;
    TwoPassTranscriber* engine = nullptr;
    AppState* state = nullptr;
    DictationController* controller = nullptr;

    Fixture() {
        QString models = qEnvironmentVariable("ZELK_TEST_MODELS");
        if (models.isEmpty())
            models = projectDir() + QStringLiteral("/../shared/models");
        const QString streaming = QDir::cleanPath(models + QStringLiteral("/streaming-en-zipformer-3.3M"));
        if (!QFileInfo::exists(streaming + QStringLiteral("/tokens.txt"))) {
            error = QStringLiteral("real model folder absent");
            return;
        }
        const std::vector<float> pause(std::size_t(0.9 * 16000), 0.0f);
        for (const char* sentence : {"Please turn on the lights in the kitchen.", "Open the file and save the document."}) {
            const auto s = speech(QString::fromLatin1(sentence), dir);
            if (s.empty()) {
                error = QStringLiteral("espeak-ng or sox missing");
                return;
            }
            audio.insert(audio.end(), s.begin(), s.end());
            audio.insert(audio.end(), pause.begin(), pause.end());
        }
        const QString root = dir.filePath(QStringLiteral("models"));
        if (!run(QStringLiteral("/usr/bin/python3"),
                 {projectDir() + QStringLiteral("/tools/gen-test-models.py"), dir.filePath(QStringLiteral("gen"))})) {
            error = QStringLiteral("model generator failed");
            return;
        }
        QDir().mkpath(root);
        QFile::link(streaming, QDir(root).filePath(ModelLocator::streamingModelName));
        QFile::link(dir.filePath(QStringLiteral("gen/offline-silent")), QDir(root).filePath(ModelLocator::transducerModelName));
        qputenv(ModelLocator::modelDirEnv, root.toUtf8());
        for (const char* var : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            qputenv(var, dir.filePath(QString::fromLatin1(var)).toUtf8());
        Settings::defaults().setValue(Settings::Key::cloudPolishUserDisabled, true);
        Settings::defaults().setValue(Settings::Key::skipPolish, true);
        Settings::defaults().setValue(Settings::Key::learnWords, QStringLiteral("off"));

        desktop.workspace.add(10, QStringLiteral("Editor"));
        desktop.workspace.front = 10;
        desktop.accessibility.elements[QStringLiteral("/field")] = FakeAccessibility::field(true, QStringLiteral("/win"));
        desktop.accessibility.focused = QStringLiteral("/field");
        desktop.accessibility.focusedWindows[10] = QStringLiteral("/win");
        services = std::make_unique<DesktopServices>(
            DesktopServices{desktop.accessibility, desktop.workspace, desktop.clipboard, desktop.keys, clock});
        auto microphone = std::make_unique<FakeMicrophone>();
        mic = microphone.get();
        stack = std::make_unique<RealSession>(
            clock, RealSession::Choices{
                       .desktop = *services,
                       .keys = std::make_unique<FakeGlobalKeySource>(),
                       .microphone = std::move(microphone),
                       .rewritePanel = std::make_unique<FakeRewritePanel>(),
                       .zelk = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../zelk")),
                       .llmRoot = dir.filePath(QStringLiteral("llm")),
                   });
        engine = stack->engine;
        state = &stack->state;
        controller = stack->controller.get();
        if (const auto failure = stack->load(120000))
            error = *failure;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One dictation of about 6 s: the chunks are fed and drained first, then the
// clock runs from finish() to the clipboard write of the delivery.
void BM_FinishToDelivery(benchmark::State& state) {
    auto& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    double total = 0, decode = 0, toWriting = 0;
    Steady::time_point writingAt;
    const auto connection = QObject::connect(f.state, &AppState::sessionChanged, [&] {
        if (const auto* r = f.state->session().as<SessionState::Refining>(); r && r->stage == RefineStage::writing)
            writingAt = Steady::now();
    });
    int runs = 0;
    for (auto _ : state) {
        f.desktop.clipboard.calls.clear();
        f.controller->start(false);
        if (!spinUntil([&] { return f.state->session().isRecording(); })) {
            state.SkipWithError("the session did not start");
            return;
        }
        for (std::size_t i = 0; i < f.audio.size(); i += chunk)
            f.mic->handler(std::vector<float>(f.audio.begin() + i, f.audio.begin() + std::min(f.audio.size(), i + chunk)), 0.3f);
        const double seconds = double(f.audio.size()) / 16000.0;
        spinUntil([&] { return f.engine->sessionDuration() >= seconds; });
        // The streaming decode of the last block runs on the engine's thread.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        const auto t0 = Steady::now();
        f.controller->finish();
        if (!spinUntil([&] {
                return std::any_of(f.desktop.clipboard.calls.begin(), f.desktop.clipboard.calls.end(),
                                   [](const QString& c) { return c.startsWith(QStringLiteral("setText")); });
            })) {
            state.SkipWithError("nothing was delivered");
            return;
        }
        const auto t1 = Steady::now();
        const auto segments = f.engine->segments();
        const double lastDecode = segments.empty() ? 0.0 : ms(segments.back().decodeTime);
        total += ms(t1 - t0);
        toWriting += ms(writingAt - t0);
        decode += lastDecode;
        ++runs;
        spinUntil([&] { return f.state->session().isDone(); });
        // Skip the summary's display time.
        f.controller->display().cancelHide();
        f.state->reset();
    }
    QObject::disconnect(connection);
    state.counters["finishToDeliveryMs"] = total / runs;
    // Up to the call of the injector (the rest is the injector's own checks of the target).
    state.counters["finishToInjectorMs"] = toWriting / runs;
    state.counters["lastSegmentDecodeMs"] = decode / runs;
    // Includes the streaming engine's decode of the tail at finishStreaming().
    state.counters["ownWorkMs"] = (total - decode) / runs;
}
BENCHMARK(BM_FinishToDelivery)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
