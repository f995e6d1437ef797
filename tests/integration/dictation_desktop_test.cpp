// A dictation on the real stack: speech into a PulseAudio FIFO microphone, the
// real English streaming model, paste into mousepad, a history row in SQLite.

#include "asr/asr_test_support.h"
#include "asr/audio_capture.h"
#include "asr/model_locator.h"
#include "audio/pulse_daemon.h"
#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "fakes/fake_global_key_source.h"
#include "fakes/fake_rewrite_panel.h"
#include "platform/linux/pulse_audio_input.h"
#include "polish/openai_stand_in.h"
#include "polish/polish_source.h"
#include "support/real_session.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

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
        home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
        root.install(ModelLocator::streamingModelName, model);
        root.install(ModelLocator::transducerModelName, syntheticModel(QStringLiteral("offline-silent")));

        desktop = std::make_unique<RealDesktop>();
        stack = std::make_unique<RealSession>(
            clock, RealSession::Choices{
                       .desktop = desktop->services,
                       .keys = std::make_unique<FakeGlobalKeySource>(),
                       .microphone = std::make_unique<CaptureMicrophone>(
                           std::make_unique<AudioCapture>(std::make_shared<PulseAudioInput>(daemon->server()), clock)),
                       .rewritePanel = std::make_unique<FakeRewritePanel>(),
                       .zelk = zelkExecutable(),
                       .llmRoot = home.path() + QStringLiteral("/llm"),
                   });
        const auto failure = stack->load();
        ASSERT_FALSE(failure) << failure->toStdString();
        controller = stack->controller.get();

        mousepad = launchMousepad();
        ASSERT_TRUE(mousepad->waitUntilActive()) << mousepad->output().toStdString();
        field = waitForFocusedElement(desktop->accessibility);
        ASSERT_TRUE(field) << "mousepad exposes no focused element";
    }
    void TearDown() override {
        if (feeder.joinable())
            feeder.join();
        stack.reset();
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
        ASSERT_TRUE(waitUntil([this] { return stack->state.session().isRecording(); }, 5000));
        // What the source reads before the record stream is connected is lost:
        // keep feeding short silences until the first block arrives.
        for (int i = 0; i < 50 && !stack->state.micReady(); ++i) {
            feed(silence48k(0.1));
            waitUntil([this] { return stack->state.micReady(); }, 200);
        }
        waitForFeed();
        ASSERT_TRUE(stack->state.micReady()) << "no audio from the FIFO microphone";
    }
    void speakAndFinish() {
        feed(SpeechSample::get().pcm48k + silence48k(1.0));
        waitForFeed();
        ASSERT_TRUE(waitUntil(
            [this] { return heardTheSentence(stack->state.caption().committed + stack->state.caption().pending); }, 20000))
            << "caption: " << (stack->state.caption().committed + stack->state.caption().pending).toStdString();
        controller->finish();
        ASSERT_TRUE(waitUntil([this] { return stack->state.session().isDone() || stack->state.session().isError(); }, 30000));
    }

    TestHome home;
    ModelRoot root;
    std::unique_ptr<PulseDaemon> daemon;
    RealClock clock;
    std::unique_ptr<RealDesktop> desktop;
    std::unique_ptr<RealSession> stack;
    DictationController* controller = nullptr;
    std::unique_ptr<LaunchedApp> mousepad;
    std::optional<AccessibleElement> field;
    std::thread feeder;
};

TEST_F(RealDictation, SpokenWordsArriveInMousepadAndOneHistoryRow) {
    startAndWaitForMicrophone();
    speakAndFinish();
    const auto* done = stack->state.session().as<SessionState::Done>();
    ASSERT_TRUE(done) << "session: "
                      << (stack->state.session().isError()
                              ? stack->state.session().as<SessionState::Error>()->message.toStdString()
                              : "");
    EXPECT_TRUE(done->summary.startsWith(QStringLiteral("Inserted into "))) << done->summary.toStdString();

    serveEventsFor(300);
    ASSERT_TRUE(waitUntil([this] { return heardTheSentence(fieldText()); }, 5000)) << fieldText().toStdString();
    EXPECT_EQ(fieldText(), stack->state.finalText());
    ASSERT_EQ(stack->history.recent().size(), 1);
    const HistoryEntry& row = stack->history.recent().front();
    EXPECT_EQ(row.delivered, stack->state.finalText());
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

// The user's own endpoint polishes: its answer, not the transcript, lands in mousepad.
TEST_F(RealDictation, DictationPolishedThroughMyEndpointLandsInMousepad) {
    OpenAiStandIn endpoint;
    // Tidies what it is sent the way a model would: a capital and a full stop.
    endpoint.chat = [](const LoopbackHttpServer::Request& r) {
        const QJsonArray messages = QJsonDocument::fromJson(r.body).object().value("messages").toArray();
        QString text = messages.last().toObject().value("content").toString();
        text = text.mid(text.indexOf('\n') + 1);
        text = text.left(text.lastIndexOf('\n')).trimmed();
        return OpenAiStandIn::streamed(text.left(1).toUpper() + text.mid(1).toLower() + QStringLiteral("."));
    };
    Launched<bool> setup(stack->endpoint.configure({endpoint.base(), QStringLiteral("qwen2.5:7b"), false}, std::nullopt));
    ASSERT_TRUE(setup.wait() && setup.value());

    startAndWaitForMicrophone();
    speakAndFinish();
    ASSERT_TRUE(stack->state.session().isDone());
    ASSERT_EQ(endpoint.chats(), 1);
    const QString sent = endpoint.message("user");
    EXPECT_TRUE(heardTheSentence(sent)) << sent.toStdString();
    EXPECT_TRUE(endpoint.message("system").contains(QStringLiteral("Task: tidy the transcript")));

    serveEventsFor(300);
    ASSERT_TRUE(waitUntil([this] { return heardTheSentence(fieldText()); }, 5000)) << fieldText().toStdString();
    EXPECT_EQ(fieldText(), stack->state.finalText());
    EXPECT_TRUE(fieldText().endsWith(QLatin1Char('.'))) << fieldText().toStdString();
    EXPECT_TRUE(fieldText().at(0).isUpper()) << fieldText().toStdString();
    ASSERT_EQ(stack->history.recent().size(), 1);
    EXPECT_EQ(stack->history.recent().front().polishSource, PolishSource::endpoint);
    EXPECT_EQ(stack->history.recent().front().delivered, fieldText());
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
    ASSERT_TRUE(waitUntil([this] { return controller->recording().isRecovering(); }, 5000)) << "the loss was not noticed";
    EXPECT_TRUE(stack->state.micNotice().has_value());
    daemon->pactl({"load-module", "module-pipe-source", "source_name=testmic", "file=" + daemon->micFifo(), "format=s16le",
                   "rate=48000", "channels=1"},
                  &ok);
    ASSERT_TRUE(ok);
    daemon->pactl({"set-default-source", "testmic"});
    ASSERT_TRUE(waitUntil([this] { return !controller->recording().isRecovering(); }, 10000));
    ASSERT_TRUE(stack->state.session().isRecording()) << "recovery gave up";
    EXPECT_FALSE(stack->state.micNotice().has_value());

    speakAndFinish();
    ASSERT_TRUE(stack->state.session().isDone());
    EXPECT_FALSE(controller->recording().microphoneLost());
    serveEventsFor(300);
    ASSERT_TRUE(waitUntil([this] { return heardTheSentence(fieldText()); }, 5000)) << fieldText().toStdString();
    EXPECT_EQ(stack->history.recent().size(), 1);
}

TEST_F(RealDictation, CancelPastesAndRecordsNothing) {
    startAndWaitForMicrophone();
    feed(SpeechSample::get().pcm48k);
    waitForFeed();
    ASSERT_TRUE(waitUntil(
        [this] { return !stack->state.caption().committed.isEmpty() || !stack->state.caption().pending.isEmpty(); }, 20000));
    controller->cancel();
    EXPECT_TRUE(stack->state.session().isIdle());
    serveEventsFor(1500);
    EXPECT_EQ(fieldText(), QString());
    EXPECT_TRUE(stack->history.recent().isEmpty());
    EXPECT_FALSE(stack->history.lastSession());
    EXPECT_EQ(stack->sounds.played.last(), QStringLiteral("Bottle"));
}

} // namespace
