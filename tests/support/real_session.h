#pragma once

#include "asr/model_check.h"
#include "asr/two_pass_transcriber.h"
#include "fakes/fake_capsule.h"
#include "fakes/fake_microphone_permission.h"
#include "fakes/fake_system_sounds.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "platform/global_key_source.h"
#include "polish/cloud_account.h"
#include "polish/cloud_polish_service.h"
#include "polish/endpoint_polish_service.h"
#include "polish/local_polish_engine.h"
#include "polish/secret_store.h"
#include "session/app_state.h"
#include "session/dictation_controller.h"
#include "session/microphone.h"
#include "session/rewrite_panel.h"
#include "session/transcriber.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/desktop_services.h"
#include "system/hotkey_monitor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>
#include <optional>

namespace zelk::test {

// A secret store without a token: the cloud service is signed out.
class NoSecrets final : public SecretStore {
public:
    Task<ReadResult> read(const QString&) override { co_return ReadResult{ReadStatus::absent, {}}; }
    Task<bool> write(const QString&, const QString&) override { co_return false; }
    Task<bool> remove(const QString&) override { co_return false; }
};

// A dictation controller on the real two-pass recogniser, with real stores in
// the current home (set up before) and the parts a test or benchmark chooses:
// the desktop, the keys, the microphone, the rewrite panel and the cloud
// account's secrets. The integration tests and the session benchmark share it.
class RealSession {
public:
    struct Choices {
        const DesktopServices& desktop;
        std::unique_ptr<GlobalKeySource> keys;
        std::unique_ptr<Microphone> microphone;
        std::unique_ptr<RewritePanel> rewritePanel;
        // The program that probes each model folder first.
        QString zelk;
        // The local polish engine's folder.
        QString llmRoot;
        // The cloud account's token store; none: signed out.
        SecretStore* secrets = nullptr;
    };

    RealSession(Clock& clock, Choices choices)
        : clock(clock), suggestions(QString(), &clock), history(HistoryStore::defaultPath(), clock),
          notes(NotesStore::defaultPath(), clock), account(choices.secrets ? *choices.secrets : noSecrets), cloud(account, clock),
          endpoint(noSecrets, clock), local(localEnvironment(clock, choices.llmRoot)) {
        auto two = std::make_unique<TwoPassTranscriber>(std::make_shared<ModelCheck>(choices.zelk));
        engine = two.get();
        controller = std::make_unique<DictationController>(DictationController::Deps{
            .view = {.state = state, .capsule = capsule, .sounds = sounds},
            .stores = {.dictionary = dictionary, .suggestions = suggestions, .history = history, .notes = notes},
            .services = {.desktop = choices.desktop,
                         .clock = clock,
                         .microphonePermission = permission,
                         .cloud = cloud,
                         .localPolish = local,
                         .endpoint = &endpoint},
            .devices = {.hotkey = std::make_unique<HotkeyMonitor>(std::move(choices.keys)),
                        .microphone = std::move(choices.microphone),
                        .transcriber = std::make_unique<TwoPassSessionTranscriber>(std::move(two)),
                        .rewritePanel = std::move(choices.rewritePanel)},
            .modelsMissing = [] { return false; },
        });
    }

    // Ending the controller cancels its sleeping tasks; they wake through the event loop.
    ~RealSession() {
        controller.reset();
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Loads the recognisers; answers why they are not ready, or none.
    std::optional<QString> load(int timeoutMs = 60000) {
        controller->preloadEngines();
        QDeadlineTimer deadline(timeoutMs);
        while (!engine->isReady() && !engine->failureMessage() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (engine->isReady())
            return std::nullopt;
        return engine->failureMessage().value_or(QStringLiteral("the recognisers did not load in time"));
    }

    Clock& clock;
    AppState state;
    FakeCapsule capsule;
    PersonalDictionary dictionary{QString()};
    WordSuggestionStore suggestions;
    HistoryStore history;
    NotesStore notes;
    FakeSystemSounds sounds;
    FakeMicrophonePermission permission;
    NoSecrets noSecrets;
    CloudAccount account;
    CloudPolishService cloud;
    // The user's own endpoint, without a key.
    EndpointPolishService endpoint;
    LocalPolishEngine local;
    TwoPassTranscriber* engine = nullptr;
    std::unique_ptr<DictationController> controller;

private:
    static LocalPolishEngine::Environment localEnvironment(Clock& clock, const QString& root) {
        LocalPolishEngine::Environment env;
        env.clock = &clock;
        env.root = root;
        return env;
    }
};

} // namespace zelk::test
