// links: zelk_session
// From finish() to the text on its way into the target, polish off, with the
// real small English streaming model (../shared/models or $ZELK_TEST_MODELS)
// and a generated offline final pass, next to the decode time of the last
// segment. The desktop is the recording fake (the clipboard write is the
// moment the injector has the text); the microphone hands espeak-ng speech
// to the controller in 100 ms blocks as the audio thread would.
#include "asr/model_locator.h"
#include "asr/two_pass_transcriber.h"
#include "core/settings.h"
#include "fakes/fake_capsule.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_global_key_source.h"
#include "fakes/fake_microphone.h"
#include "fakes/fake_microphone_permission.h"
#include "fakes/fake_rewrite_panel.h"
#include "fakes/fake_system_sounds.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/secret_store.h"
#include "session/app_state.h"
#include "session/dictation_controller.h"
#include "session/transcriber.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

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

class NoSecrets final : public SecretStore {
public:
    Task<ReadResult> read(const QString&) override { co_return ReadResult{ReadStatus::absent, {}}; }
    Task<bool> write(const QString&, const QString&) override { co_return false; }
    Task<bool> remove(const QString&) override { co_return false; }
};

struct Fixture {
    QTemporaryDir dir;
    QString error;
    std::vector<float> audio;
    RealClock clock;
    FakeDesktop desktop;
    std::unique_ptr<DesktopServices> services;
    AppState state;
    FakeCapsule capsule;
    std::unique_ptr<PersonalDictionary> dictionary;
    std::unique_ptr<WordSuggestionStore> suggestions;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<NotesStore> notes;
    FakeSystemSounds sounds;
    FakeMicrophonePermission permission;
    NoSecrets secrets;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<CloudPolishService> cloud;
    std::unique_ptr<LocalPolishEngine> local;
    FakeMicrophone* mic = nullptr;
    TwoPassTranscriber* engine = nullptr;
    std::unique_ptr<DictationController> controller;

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
        dictionary = std::make_unique<PersonalDictionary>(dir.filePath(QStringLiteral("dictionary.json")));
        suggestions = std::make_unique<WordSuggestionStore>(dir.filePath(QStringLiteral("suggestions.json")), &clock);
        history = std::make_unique<HistoryStore>(dir.filePath(QStringLiteral("history.db")), clock);
        notes = std::make_unique<NotesStore>(dir.filePath(QStringLiteral("notes.db")), clock);
        account = std::make_unique<CloudAccount>(secrets);
        cloud = std::make_unique<CloudPolishService>(*account, clock);
        LocalPolishEngine::Environment env;
        env.clock = &clock;
        env.root = dir.filePath(QStringLiteral("llm"));
        local = std::make_unique<LocalPolishEngine>(env);

        const QString zelk = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../zelk"));
        auto two = std::make_unique<TwoPassTranscriber>(std::make_shared<ModelCheck>(zelk));
        engine = two.get();
        auto microphone = std::make_unique<FakeMicrophone>();
        mic = microphone.get();
        controller = std::make_unique<DictationController>(DictationController::Deps{
            state, capsule, *dictionary, *suggestions, *history, *notes, sounds, permission, *services, clock, *cloud, *local,
            std::make_unique<HotkeyMonitor>(std::make_unique<FakeGlobalKeySource>()), std::move(microphone),
            std::make_unique<TwoPassSessionTranscriber>(std::move(two)), std::make_unique<FakeRewritePanel>(),
            [] { return false; }});
        controller->preloadEngines();
        spinUntil([this] { return engine->isReady() || engine->failureMessage(); }, 120000);
        if (!engine->isReady())
            error = engine->failureMessage().value_or(QStringLiteral("engine did not load"));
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
    const auto connection = QObject::connect(&f.state, &AppState::sessionChanged, [&] {
        if (const auto* r = f.state.session().as<SessionState::Refining>(); r && r->stage == RefineStage::writing)
            writingAt = Steady::now();
    });
    int runs = 0;
    for (auto _ : state) {
        f.desktop.clipboard.calls.clear();
        f.controller->start(false);
        if (!spinUntil([&] { return f.state.session().isRecording(); })) {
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
        spinUntil([&] { return f.state.session().isDone(); });
        // Skip the summary's display time.
        f.controller->hideTask().cancel();
        f.state.reset();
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
