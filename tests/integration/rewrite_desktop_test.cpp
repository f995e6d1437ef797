// A voice rewrite on the real stack: a sentence selected in mousepad, F3 and a
// spoken instruction into a PulseAudio FIFO microphone, the real English
// streaming model, a loopback stand-in for the cloud polish service, the real
// rewrite panel on the X11 desktop driven by keys as a user presses them.

#include "asr/asr_test_support.h"
#include "asr/audio_capture.h"
#include "asr/model_locator.h"
#include "audio/pulse_daemon.h"
#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "hud/rewrite_panel_window.h"
#include "platform/linux/pulse_audio_input.h"
#include "platform/linux/x11_hotkey_source.h"
#include "platform/linux/x11_overlay_windows.h"
#include "polish/openai_stand_in.h"
#include "polish/polish_source.h"
#include "polish/polish_test_support.h"
#include "support/real_session.h"
#include "support/test_env.h"
#include "system/target_snapshot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zelk;
using namespace zelk::test;
using Kind = RewritePhase::Kind;
using Response = LoopbackHttpServer::Response;

namespace {

const QString sentence = QStringLiteral("hey team the review moves to monday at ten");
const QString formal = QStringLiteral("Dear team, the review has been moved to Monday at 10:00 a.m.");
const QString shorter = QStringLiteral("Review moved to Monday, 10 a.m.");

Response polishAnswer(const QString& text) {
    return Response::json(200, QJsonDocument(QJsonObject{{"text", text}, {"remaining", 40}}).toJson());
}

class VoiceRewrite : public ::testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(true);
        const QString model = sharedModelsDir();
        if (model.isEmpty())
            GTEST_SKIP() << "the real model folder ../shared/models is absent";
        formalSpeech = speech48k(QStringLiteral("Make it more formal."));
        shorterSpeech = speech48k(QStringLiteral("Make it shorter."));
        if (formalSpeech.isEmpty())
            GTEST_SKIP() << "espeak-ng or sox is missing";
        daemon = std::make_unique<PulseDaemon>();
        if (!daemon->failure().isEmpty())
            GTEST_SKIP() << daemon->failure().toStdString();
        Settings::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
        root.install(ModelLocator::streamingModelName, model);
        root.install(ModelLocator::transducerModelName, syntheticModel(QStringLiteral("offline-silent")));

        // The cloud service's stand-in: a serving account; each polish answer as the test sets it.
        qputenv(CloudAccount::baseUrlEnvironment, server.baseUrl().toString().toUtf8());
        secrets.values.insert(CloudAccount::tokenKey, QStringLiteral("tok-e2e"));
        // Once it has answered that the quota is used up, the account says so too.
        server.setHandler([this](const LoopbackHttpServer::Request& r) {
            if (r.path == QLatin1String("/v1/me"))
                return Response::json(200, quotaUsedUp ? servingMe(100, 100) : servingMe());
            if (r.path == QLatin1String("/v1/polish")) {
                const Response answer = answers.isEmpty() ? Response::withStatus(500) : answers.takeFirst();
                quotaUsedUp = quotaUsedUp || answer.status == 429;
                return answer;
            }
            return Response::withStatus(404);
        });

        desktop = std::make_unique<RealDesktop>();
        auto rewritePanel = std::make_unique<RewritePanelWindow>(overlays, clock);
        panel = rewritePanel.get();
        stack = std::make_unique<RealSession>(
            clock, RealSession::Choices{
                       .desktop = desktop->services,
                       .keys = std::make_unique<X11HotkeySource>(),
                       .microphone = std::make_unique<CaptureMicrophone>(
                           std::make_unique<AudioCapture>(std::make_shared<PulseAudioInput>(daemon->server()), clock)),
                       .rewritePanel = std::move(rewritePanel),
                       .zelk = zelkExecutable(),
                       .llmRoot = home.path() + QStringLiteral("/llm"),
                       .secrets = &secrets,
                   });
        controller = stack->controller.get();
        ASSERT_TRUE(controller->startHotkey()) << "F2/F3 could not be grabbed";
        const auto failure = stack->load();
        ASSERT_FALSE(failure) << failure->toStdString();
        QObject::connect(&panel->model(), &RewritePanelModel::phaseChanged, [this] { phases << panel->model().phaseName(); });

        mousepad = launchMousepad();
        ASSERT_TRUE(mousepad->waitUntilActive()) << mousepad->output().toStdString();
        field = waitForFocusedElement(desktop->accessibility);
        ASSERT_TRUE(field) << "mousepad exposes no focused element";
        ASSERT_TRUE(xdotool({"type", sentence}));
        ASSERT_TRUE(waitUntil([this] { return fieldText() == sentence; }, 5000)) << fieldText().toStdString();
        ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
        // F3 goes to our grab, not to mousepad: the selection must be there before it.
        ASSERT_TRUE(waitUntil(
            [this] {
                const auto snapshot = TargetSnapshot::capture(desktop->services);
                return snapshot && snapshot->selectedText == sentence;
            },
            5000))
            << "selected: " << desktop->accessibility.selectedText(*field).value_or("<none>").toStdString();
        QObject::connect(&stack->state, &AppState::sessionChanged, [this] {
            if (const auto* error = stack->state.session().as<SessionState::Error>())
                errors << error->message;
        });
    }
    void TearDown() override {
        if (feeder.joinable())
            feeder.join();
        stack.reset();
        qunsetenv(CloudAccount::baseUrlEnvironment);
    }

    QString fieldText() const { return desktop->accessibility.value(*field).value_or(QString()); }
    bool mousepadActive() const {
        const auto front = desktop->workspace.frontmostApplication();
        return front && front->pid == mousepad->pid();
    }

    enum class Start { byF3, byAskCommand };
    // F3 (or `zelk --ask`), the instruction into the microphone, F3: as a user speaks a rewrite.
    void speakInstruction(const QByteArray& speech, const char* word, Start how = Start::byF3) {
        if (how == Start::byF3)
            ASSERT_TRUE(xdotool({"key", "F3"}));
        else
            controller->start(true);
        ASSERT_TRUE(waitUntil([this] { return stack->state.session().isRecording(); }, 10000))
            << "F3 started no session; errors: " << errors.join(" | ").toStdString();
        // What the source reads before the record stream is connected is lost:
        // keep feeding short silences until the first block arrives.
        for (int i = 0; i < 50 && !stack->state.micReady(); ++i) {
            feed(silence48k(0.1));
            waitUntil([this] { return stack->state.micReady(); }, 200);
        }
        ASSERT_TRUE(stack->state.micReady()) << "no audio from the FIFO microphone";
        feed(speech + silence48k(1.0));
        ASSERT_TRUE(waitUntil([&] { return caption().toUpper().contains(QLatin1String(word)); }, 20000))
            << "caption: " << caption().toStdString() << ", panel " << panel->model().phaseName().toStdString();
        if (feeder.joinable())
            feeder.join();
        ASSERT_TRUE(xdotool({"key", "F3"}));
    }
    QString caption() const { return stack->state.caption().committed + stack->state.caption().pending; }
    void feed(QByteArray pcm) {
        if (feeder.joinable())
            feeder.join();
        feeder = std::thread([this, pcm = std::move(pcm)] { daemon->feed(pcm); });
    }
    // The body of the n-th polish request.
    QJsonObject polishRequest(int n) const {
        int seen = 0;
        for (const auto& r : server.requests())
            if (r.path == QLatin1String("/v1/polish") && seen++ == n)
                return QJsonDocument::fromJson(r.body).object();
        return {};
    }
    bool phasesInclude(const QStringList& sequence) const {
        qsizetype from = 0;
        for (const QString& p : sequence) {
            from = phases.indexOf(p, from);
            if (from < 0)
                return false;
            ++from;
        }
        return true;
    }

    TestHome home;
    ModelRoot root;
    std::unique_ptr<PulseDaemon> daemon;
    QByteArray formalSpeech, shorterSpeech;
    LoopbackHttpServer server;
    QList<Response> answers;
    std::atomic<bool> quotaUsedUp = false;
    MemorySecretStore secrets;
    RealClock clock;
    std::unique_ptr<RealDesktop> desktop;
    X11OverlayWindows overlays;
    std::unique_ptr<RealSession> stack;
    DictationController* controller = nullptr;
    RewritePanelWindow* panel = nullptr;
    QStringList phases;
    QStringList errors;
    std::unique_ptr<LaunchedApp> mousepad;
    std::optional<AccessibleElement> field;
    std::thread feeder;
};

TEST_F(VoiceRewrite, ASpokenInstructionRewritesTheSelectionARefinementByVoiceFollowsAndReturnReplacesIt) {
    answers << Response::hold();
    speakInstruction(formalSpeech, "FORMAL");
    ASSERT_TRUE(waitUntil([this] { return server.heldCount() == 1; }, 20000)) << "no polish request";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->phase().kind, Kind::thinking);
    EXPECT_EQ(panel->original(), sentence);
    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000)) << "the panel did not take the keys";
    const QJsonObject first = polishRequest(0);
    EXPECT_EQ(first.value("mode").toString(), "ask");
    EXPECT_EQ(first.value("text").toString(), sentence);
    EXPECT_TRUE(first.value("instruction").toString().toUpper().contains("FORMAL"))
        << first.value("instruction").toString().toStdString();

    server.releaseHeld(polishAnswer(formal));
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::done; }, 10000));
    EXPECT_EQ(phases, (QStringList{"streaming", "done"})) << "the panel opened thinking, then revealed the answer";
    EXPECT_EQ(panel->model().shownText(), formal);
    EXPECT_EQ(fieldText(), sentence) << "nothing reaches mousepad before a commit";

    // A second round by voice refines the result.
    answers << polishAnswer(shorter);
    speakInstruction(shorterSpeech, "SHORT");
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::done && panel->result() == shorter; }, 20000))
        << "phase " << panel->model().phaseName().toStdString() << ", polish requests "
        << server.requestCount(QStringLiteral("/v1/polish"));
    EXPECT_TRUE(phasesInclude({"done", "listening", "thinking", "streaming", "done"})) << phases.join(",").toStdString();
    const QJsonObject second = polishRequest(1);
    EXPECT_EQ(second.value("text").toString(), formal) << "a refinement rewrites the last result";
    EXPECT_EQ(panel->trail().size(), 2);
    EXPECT_EQ(panel->version(), 2);

    // Return, pressed as a user would, replaces the selection in mousepad.
    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([this] { return fieldText() == shorter; }, 10000)) << "mousepad holds: " << fieldText().toStdString();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(mousepadActive());
    ASSERT_TRUE(waitUntil([this] { return stack->history.recent().size() == 1; }, 5000));
    const HistoryEntry row = stack->history.recent().front();
    EXPECT_EQ(row.mode, "ask");
    EXPECT_EQ(row.outcome, "pasted");
    EXPECT_EQ(row.delivered, shorter);
    EXPECT_EQ(row.original, sentence);
    EXPECT_EQ(row.polishSource, QStringLiteral("云润色"));
    EXPECT_EQ(row.draft.count(QStringLiteral(" → ")), 1) << row.draft.toStdString();
}

// With the user's own endpoint chosen, F3 asks it, not the cloud.
TEST_F(VoiceRewrite, ThroughMyEndpointARoundRewritesAndReturnReplacesTheSelection) {
    OpenAiStandIn endpoint;
    endpoint.reply = formal;
    Launched<bool> setup(stack->endpoint.configure({endpoint.base(), QStringLiteral("qwen2.5:7b"), false}, std::nullopt));
    ASSERT_TRUE(setup.wait() && setup.value());

    speakInstruction(formalSpeech, "FORMAL");
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::done; }, 20000))
        << "phase " << panel->model().phaseName().toStdString() << ", chats " << endpoint.chats() << ", errors "
        << errors.join(" | ").toStdString();
    EXPECT_EQ(panel->result(), formal);
    ASSERT_EQ(endpoint.chats(), 1);
    const QString asked = endpoint.message("user");
    EXPECT_TRUE(asked.contains(QStringLiteral("<text>\n") + sentence + QStringLiteral("\n</text>"))) << asked.toStdString();
    EXPECT_TRUE(asked.section(QStringLiteral("</instruction>"), 0, 0).toUpper().contains("FORMAL")) << asked.toStdString();
    EXPECT_EQ(server.requestCount(QStringLiteral("/v1/polish")), 0) << "the cloud was not asked";

    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([this] { return fieldText() == formal; }, 10000)) << "mousepad holds: " << fieldText().toStdString();
    EXPECT_TRUE(mousepadActive());
    ASSERT_TRUE(waitUntil([this] { return stack->history.recent().size() == 1; }, 5000));
    EXPECT_EQ(stack->history.recent().front().polishSource, PolishSource::endpoint);
    EXPECT_EQ(stack->history.recent().front().outcome, "pasted");
}

TEST_F(VoiceRewrite, CtrlCCopiesAFailedRefinementShowsWhyAndEscLeavesMousepadUntouched) {
    answers << polishAnswer(formal);
    speakInstruction(formalSpeech, "FORMAL");
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::done; }, 20000));
    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));

    ASSERT_TRUE(xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(waitUntil([this] { return panel->model().copied(); }, 5000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), formal);
    EXPECT_EQ(panel->model().statusText(), "Copied");
    EXPECT_TRUE(panel->isVisible()) << "copying keeps the panel open";

    // The cloud service fails the refinement: the panel says so and keeps the result.
    answers << Response::withStatus(503);
    speakInstruction(shorterSpeech, "SHORT");
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::failed; }, 20000))
        << "phase " << panel->model().phaseName().toStdString() << ", polish requests "
        << server.requestCount(QStringLiteral("/v1/polish"));
    EXPECT_EQ(panel->phase().message, "Zelk Cloud is unavailable right now — original text kept");
    EXPECT_EQ(panel->model().shownText(), formal);

    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([this] { return !panel->isVisible(); }, 5000));
    // Back in mousepad: the selection is as it was; a marker typed after End lands behind it.
    ASSERT_TRUE(waitUntil([this] { return mousepadActive(); }, 5000)) << "mousepad did not get the focus back";
    ASSERT_TRUE(xdotool({"key", "End"}));
    ASSERT_TRUE(xdotool({"type", " end"}));
    ASSERT_TRUE(waitUntil([this] { return fieldText() == sentence + " end"; }, 5000)) << fieldText().toStdString();
    ASSERT_EQ(stack->history.recent().size(), 1) << "the copy is recorded, the discard is not";
    EXPECT_EQ(stack->history.recent().front().outcome, "copied");
    EXPECT_EQ(stack->history.recent().front().delivered, formal);
}

// The panel has the keyboard when Return commits, so mousepad is not in front
// then; the selection the user moved meanwhile must not be pasted over.
TEST_F(VoiceRewrite, ReturnAfterTheSelectionMovedBehindThePanelCopiesTheResult) {
    answers << polishAnswer(formal);
    speakInstruction(formalSpeech, "FORMAL");
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::done; }, 20000));
    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));

    // Back in mousepad the user selects the last word instead.
    ASSERT_TRUE(desktop->workspace.activate(mousepad->pid()));
    ASSERT_TRUE(waitUntil([this] { return mousepadActive(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "End"}));
    ASSERT_TRUE(xdotool({"key", "shift+ctrl+Left"}));
    ASSERT_TRUE(waitUntil([this] { return desktop->accessibility.selectedText(*field) == QStringLiteral("ten"); }, 5000))
        << "selected: " << desktop->accessibility.selectedText(*field).value_or("<none>").toStdString();

    // Then takes the panel again and presses Return.
    overlays.focus(*panel->window());
    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitUntil([this] { return stack->state.session().isDone(); }, 10000));
    EXPECT_EQ(stack->state.sessionText(), "Selection changed — result copied, Ctrl+V to paste");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), formal);
    serveEventsFor(500);
    EXPECT_EQ(fieldText(), sentence) << "nothing was pasted over the moved selection";
    ASSERT_EQ(stack->history.recent().size(), 1);
    EXPECT_EQ(stack->history.recent().front().outcome, "copied");
}

TEST_F(VoiceRewrite, QuotaUsedUpDuringARoundFailsItAndTheNextF3IsRefused) {
    answers << Response::json(429, R"({"error":"quota_exceeded"})");
    speakInstruction(formalSpeech, "FORMAL");
    ASSERT_TRUE(waitUntil([this] { return panel->phase().kind == Kind::failed; }, 20000))
        << "phase " << panel->model().phaseName().toStdString();
    EXPECT_EQ(panel->phase().message, "Zelk Cloud is unavailable right now — original text kept");

    // The account's refresh after the answer learns the quota is gone: the next
    // press is refused before the microphone opens.
    ASSERT_TRUE(waitUntil([this] { return stack->cloud.unusableReason() == CloudFailure::quota; }, 5000));
    ASSERT_TRUE(xdotool({"key", "F3"}));
    ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }, 5000)) << "F3 was not refused";
    EXPECT_EQ(errors.last(), "Cloud polish quota used up this month — selection unchanged");
    EXPECT_FALSE(stack->state.session().isRecording());
    EXPECT_EQ(server.requestCount(QStringLiteral("/v1/polish")), 1);

    ASSERT_TRUE(waitUntil([this] { return panel->window()->isActive(); }, 5000));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitUntil([this] { return !panel->isVisible(); }, 5000));
    EXPECT_EQ(fieldText(), sentence);
    EXPECT_TRUE(stack->history.recent().isEmpty());
}

} // namespace
