#pragma once

#include "core/settings.h"
#include "fakes/fake_capsule.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_global_key_source.h"
#include "fakes/fake_microphone.h"
#include "fakes/fake_microphone_permission.h"
#include "fakes/fake_rewrite_panel.h"
#include "fakes/fake_system_sounds.h"
#include "fakes/fake_transcriber.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "polish/local_polish_engine.h"
#include "polish/polish_test_support.h"
#include "session/app_state.h"
#include "session/dictation_controller.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zelk::test {

// A dictation controller over fakes on a virtual clock: a target application
// "Editor" (pid 10) whose field /field has the focus, a scripted microphone
// and transcriber, real stores in a throwaway home, and a cloud service on a
// loopback server (switched off unless a test turns it on).
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() {
        namespace K = Settings::Key;
        prefs().setValue(K::appLanguage, QStringLiteral("zh"));
        prefs().setValue(K::cloudPolishUserDisabled, true);
        d.workspace.add(10, QStringLiteral("Editor"));
        d.workspace.add(20, QStringLiteral("Other"));
        d.workspace.front = 10;
        d.accessibility.elements[QStringLiteral("/field")] = FakeAccessibility::field(true, QStringLiteral("/win"));
        d.accessibility.elements[QStringLiteral("/win")] = FakeAccessibility::windowTitled(QStringLiteral("notes.txt"));
        d.accessibility.focused = QStringLiteral("/field");
        d.accessibility.focusedWindows[10] = QStringLiteral("/win");
        d.keys.onPaste = [this] { ++pastes; };

        LocalPolishEngine::Environment env;
        env.clock = &clock;
        env.root = cloud.home.path() + QStringLiteral("/llm");
        local = std::make_unique<LocalPolishEngine>(env);

        auto keys = std::make_unique<FakeGlobalKeySource>();
        auto microphone = std::make_unique<FakeMicrophone>();
        auto recogniser = std::make_unique<FakeTranscriber>();
        auto rewrite = std::make_unique<FakeRewritePanel>();
        keySource = keys.get();
        mic = microphone.get();
        asr = recogniser.get();
        panel = rewrite.get();
        controller = std::make_unique<DictationController>(DictationController::Deps{
            .view = {.state = state, .capsule = capsule, .sounds = sounds},
            .stores = {.dictionary = dictionary, .suggestions = suggestions, .history = history, .notes = notes},
            .services = {.desktop = services,
                         .clock = clock,
                         .microphonePermission = permission,
                         .cloud = cloud.service,
                         .localPolish = *local},
            .devices = {.hotkey = std::make_unique<HotkeyMonitor>(std::move(keys)),
                        .microphone = std::move(microphone),
                        .transcriber = std::move(recogniser),
                        .rewritePanel = std::move(rewrite)},
            .modelsMissing = [this] { return modelsMissing; },
        });
        QObject::connect(&state, &AppState::sessionChanged, [this] { sessions << describe(state.session()); });
    }

    // Ending the controller cancels its sleeping tasks; they wake through the event loop.
    ~ControllerTest() override {
        controller.reset();
        settle();
    }

    static QString describe(const SessionState& s) {
        if (s.isRecording())
            return QStringLiteral("recording");
        if (const auto* r = s.as<SessionState::Refining>())
            return QStringLiteral("refining ") + rawValue(r->stage);
        if (const auto* done = s.as<SessionState::Done>())
            return QStringLiteral("done ") + done->summary;
        if (const auto* e = s.as<SessionState::Error>())
            return QStringLiteral("error ") + e->message;
        return QStringLiteral("idle");
    }

    PreferenceStore& prefs() { return cloud.home.preferences(); }
    DictationController& c() { return *controller; }

    // Lets posted work (chunk levels, cancelled sleepers) run.
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void advance(Duration d) {
        // In small steps, so every sleeper wakes at its own time.
        const Duration step = std::chrono::milliseconds(10);
        for (Duration done{}; done < d; done += step) {
            clock.advance(std::min(step, d - done));
            settle();
        }
    }
    // Moves time on in small steps until `pred` holds (at most `limit`).
    bool runUntil(const std::function<bool()>& pred, Duration limit = std::chrono::seconds(10)) {
        settle();
        const Duration step = std::chrono::milliseconds(10);
        for (Duration done{}; done < limit; done += step) {
            if (pred())
                return true;
            clock.advance(step);
            settle();
        }
        return pred();
    }

    void startRecording(bool ask = false) {
        c().start(ask);
        settle();
        ASSERT_TRUE(state.session().isRecording()) << describe(state.session()).toStdString();
    }
    // Stops and runs the pipeline until the session shows its result.
    void finishAndWaitForResult() {
        c().finish();
        ASSERT_TRUE(runUntil([this] { return state.session().isDone() || state.session().isError(); }))
            << describe(state.session()).toStdString();
    }
    QString summary() const {
        const auto* done = state.session().as<SessionState::Done>();
        return done ? done->summary : QStringLiteral("<not done: ") + describe(state.session()) + QLatin1Char('>');
    }

    CloudHarness cloud; // the home, the virtual clock and the cloud service
    VirtualClock& clock = cloud.clock;
    FakeDesktop d;
    DesktopServices services{d.accessibility, d.workspace, d.clipboard, d.keys, clock};
    AppState state;
    FakeCapsule capsule;
    PersonalDictionary dictionary{cloud.home.path() + QStringLiteral("/dictionary.json")};
    WordSuggestionStore suggestions{cloud.home.path() + QStringLiteral("/word_suggestions.json"), &clock};
    HistoryStore history{cloud.home.path() + QStringLiteral("/history.db"), clock};
    NotesStore notes{cloud.home.path() + QStringLiteral("/notes.db"), clock};
    FakeSystemSounds sounds;
    FakeMicrophonePermission permission;
    std::unique_ptr<LocalPolishEngine> local;
    bool modelsMissing = false;
    int pastes = 0;
    QStringList sessions;

    FakeGlobalKeySource* keySource = nullptr;
    FakeMicrophone* mic = nullptr;
    FakeTranscriber* asr = nullptr;
    FakeRewritePanel* panel = nullptr;
    std::unique_ptr<DictationController> controller;
};

} // namespace zelk::test
