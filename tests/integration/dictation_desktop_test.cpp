// A dictation on the real stack: speech into a PulseAudio FIFO microphone, the
// real English streaming model, paste into mousepad, a history row in SQLite.

#include "asr/asr_test_support.h"
#include "asr/audio_capture.h"
#include "asr/model_locator.h"
#include "asr/two_pass_transcriber.h"
#include "audio/pulse_daemon.h"
#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "fakes/fake_capsule.h"
#include "fakes/fake_global_key_source.h"
#include "fakes/fake_microphone_permission.h"
#include "fakes/fake_rewrite_panel.h"
#include "fakes/fake_system_sounds.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "platform/linux/pulse_audio_input.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/secret_store.h"
#include "session/app_state.h"
#include "session/dictation_controller.h"
#include "session/microphone.h"
#include "session/transcriber.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "support/test_env.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

class NoSecrets final : public SecretStore {
public:
    Task<ReadResult> read(const QString&) override { co_return ReadResult{ReadStatus::absent, {}}; }
    Task<bool> write(const QString&, const QString&) override { co_return false; }
    Task<bool> remove(const QString&) override { co_return false; }
};

class RealDictation : public ::testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(true);
        const QString model = sharedModelsDir();
        if (model.isEmpty())
            GTEST_SKIP() << "the real model folder ../shared/models is absent";
        if (SpeechSample::get().pcm48k.isEmpty())
            GTEST_SKIP() << "espeak-ng or sox is missing";
        daemon = std::make_unique<PulseDaemon>();
        if (!daemon->failure().isEmpty())
            GTEST_SKIP() << daemon->failure().toStdString();
        home.preferences().setValue(Settings::Key::cloudPolishUserDisabled, true);
        root.install(ModelLocator::streamingModelName, model);
        root.install(ModelLocator::transducerModelName, syntheticModel(QStringLiteral("offline-silent")));

        desktop = std::make_unique<RealDesktop>();
        history = std::make_unique<HistoryStore>(HistoryStore::defaultPath(), clock);
        notes = std::make_unique<NotesStore>(NotesStore::defaultPath(), clock);
        account = std::make_unique<CloudAccount>(secrets);
        cloud = std::make_unique<CloudPolishService>(*account, clock);
        LocalPolishEngine::Environment env;
        env.clock = &clock;
        env.root = home.path() + QStringLiteral("/llm");
        local = std::make_unique<LocalPolishEngine>(env);

        auto engine = std::make_unique<TwoPassTranscriber>(std::make_shared<ModelCheck>(zelkExecutable()));
        engine_ = engine.get();
        auto capture = std::make_unique<AudioCapture>(std::make_shared<PulseAudioInput>(daemon->server()), clock);
        controller = std::make_unique<DictationController>(DictationController::Deps{
            state, capsule, dictionary, suggestions, *history, *notes, sounds, permission, desktop->services, clock, *cloud,
            *local, std::make_unique<HotkeyMonitor>(std::make_unique<FakeGlobalKeySource>()),
            std::make_unique<CaptureMicrophone>(std::move(capture)),
            std::make_unique<TwoPassSessionTranscriber>(std::move(engine)), std::make_unique<FakeRewritePanel>(),
            [] { return false; }});
        controller->preloadEngines();
        ASSERT_TRUE(waitUntil(
            [this] {
                return engine_->state().phase != TwoPassTranscriber::State::Phase::loading &&
                       engine_->state().phase != TwoPassTranscriber::State::Phase::unloaded;
            },
            60000));
        ASSERT_TRUE(engine_->isReady()) << engine_->state().message.toStdString();

        mousepad = launchMousepad();
        ASSERT_TRUE(mousepad->waitUntilActive()) << mousepad->output().toStdString();
        field = waitForFocusedElement(desktop->accessibility);
        ASSERT_TRUE(field) << "mousepad exposes no focused element";
    }
    void TearDown() override {
        if (feeder.joinable())
            feeder.join();
        // Ending the controller cancels its sleeping tasks (the final wait, the
        // edit watch); they wake through the event loop and free themselves.
        controller.reset();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Writes into the FIFO from another thread: the write blocks while the
    // source reads, and the controller's main thread must keep running.
    void feed(QByteArray pcm) {
        if (feeder.joinable())
            feeder.join();
        feeder = std::thread([this, pcm = std::move(pcm)] { daemon->feed(pcm); });
    }
    bool waitForFeed() {
        if (feeder.joinable())
            feeder.join();
        return true;
    }
    QString fieldText() const { return desktop->accessibility.value(*field).value_or(QString()); }
    // The engine's words for the sample sentence, "Testing the microphone, one two three."
    static bool heardTheSentence(const QString& text) {
        const QString upper = text.toUpper();
        return upper.contains(QStringLiteral("MICROPHONE")) || upper.contains(QStringLiteral("TESTING")) ||
               upper.contains(QStringLiteral("ONE TWO THREE"));
    }
    // Starts a session and waits until the microphone delivers.
    void startAndWaitForMicrophone() {
        controller->start(false);
        ASSERT_TRUE(waitUntil([this] { return state.session().isRecording(); }, 5000));
        // What the source reads before the record stream is connected is lost:
        // keep feeding short silences until the first block arrives.
        for (int i = 0; i < 50 && !state.micReady(); ++i) {
            feed(silence48k(0.1));
            waitUntil([this] { return state.micReady(); }, 200);
        }
        waitForFeed();
        ASSERT_TRUE(state.micReady()) << "no audio from the FIFO microphone";
    }
    void speakAndFinish() {
        feed(SpeechSample::get().pcm48k + silence48k(1.0));
        waitForFeed();
        ASSERT_TRUE(waitUntil([this] { return heardTheSentence(state.caption().committed + state.caption().pending); }, 20000))
            << "caption: " << (state.caption().committed + state.caption().pending).toStdString();
        controller->finish();
        ASSERT_TRUE(waitUntil([this] { return state.session().isDone() || state.session().isError(); }, 30000));
    }

    TestHome home;
    ModelRoot root;
    std::unique_ptr<PulseDaemon> daemon;
    RealClock clock;
    std::unique_ptr<RealDesktop> desktop;
    AppState state;
    FakeCapsule capsule;
    PersonalDictionary dictionary{QString()};
    WordSuggestionStore suggestions{QString(), &clock};
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<NotesStore> notes;
    FakeSystemSounds sounds;
    FakeMicrophonePermission permission;
    NoSecrets secrets;
    std::unique_ptr<CloudAccount> account;
    std::unique_ptr<CloudPolishService> cloud;
    std::unique_ptr<LocalPolishEngine> local;
    TwoPassTranscriber* engine_ = nullptr;
    std::unique_ptr<LaunchedApp> mousepad;
    std::optional<AccessibleElement> field;
    std::unique_ptr<DictationController> controller;
    std::thread feeder;
};

TEST_F(RealDictation, SpokenWordsArriveInMousepadAndOneHistoryRow) {
    startAndWaitForMicrophone();
    speakAndFinish();
    const auto* done = state.session().as<SessionState::Done>();
    ASSERT_TRUE(done) << "session: "
                      << (state.session().isError() ? state.session().as<SessionState::Error>()->message.toStdString() : "");
    EXPECT_TRUE(done->summary.startsWith(QStringLiteral("已写入 "))) << done->summary.toStdString();

    serveEventsFor(300);
    ASSERT_TRUE(waitUntil([this] { return heardTheSentence(fieldText()); }, 5000)) << fieldText().toStdString();
    EXPECT_EQ(fieldText(), state.finalText());
    ASSERT_EQ(history->recent().size(), 1);
    const HistoryEntry& row = history->recent().front();
    EXPECT_EQ(row.delivered, state.finalText());
    EXPECT_TRUE(heardTheSentence(row.draft)) << row.draft.toStdString();
    EXPECT_EQ(row.outcome, QStringLiteral("pasted"));
    EXPECT_GT(row.duration, 1.0);
    // The stores are files: a new launch sees the row.
    HistoryStore reopened(HistoryStore::defaultPath(), clock);
    EXPECT_EQ(reopened.recent().size(), 1);

    const auto front = desktop->workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, mousepad->pid()) << "the focus stays in mousepad";
    EXPECT_TRUE(desktop->accessibility.isFocused(*field).value_or(false));
}

TEST_F(RealDictation, MicrophoneUnloadedAndLoadedAgainMidSessionStillDelivers) {
    startAndWaitForMicrophone();
    bool ok = false;
    const QByteArray modules = daemon->pactl({"list", "short", "modules"}, &ok);
    QString module;
    for (const QByteArray& line : modules.split('\n'))
        if (line.contains("module-pipe-source"))
            module = QString::fromLatin1(line.split('\t').value(0));
    ASSERT_FALSE(module.isEmpty()) << modules.toStdString();
    waitForFeed();
    daemon->pactl({"unload-module", module}, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(waitUntil([this] { return controller->recoveringAudio(); }, 5000)) << "the loss was not noticed";
    EXPECT_TRUE(state.micNotice().has_value());
    daemon->pactl({"load-module", "module-pipe-source", "source_name=testmic", "file=" + daemon->micFifo(), "format=s16le",
                   "rate=48000", "channels=1"},
                  &ok);
    ASSERT_TRUE(ok);
    daemon->pactl({"set-default-source", "testmic"});
    ASSERT_TRUE(waitUntil([this] { return !controller->recoveringAudio(); }, 10000));
    ASSERT_TRUE(state.session().isRecording()) << "recovery gave up";
    EXPECT_FALSE(state.micNotice().has_value());

    speakAndFinish();
    ASSERT_TRUE(state.session().isDone());
    EXPECT_FALSE(controller->micLostThisSession());
    serveEventsFor(300);
    ASSERT_TRUE(waitUntil([this] { return heardTheSentence(fieldText()); }, 5000)) << fieldText().toStdString();
    EXPECT_EQ(history->recent().size(), 1);
}

TEST_F(RealDictation, CancelPastesAndRecordsNothing) {
    startAndWaitForMicrophone();
    feed(SpeechSample::get().pcm48k);
    waitForFeed();
    ASSERT_TRUE(waitUntil([this] { return !state.caption().committed.isEmpty() || !state.caption().pending.isEmpty(); }, 20000));
    controller->cancel();
    EXPECT_TRUE(state.session().isIdle());
    serveEventsFor(1500);
    EXPECT_EQ(fieldText(), QString());
    EXPECT_TRUE(history->recent().isEmpty());
    EXPECT_FALSE(history->lastSession());
    EXPECT_EQ(sounds.played.last(), QStringLiteral("Bottle"));
}

} // namespace
