#include "session/dictation_controller.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/texts/capture.h"
#include "core/texts/session.h"
#include "core/texts/store.h"
#include "core/timer.h"
#include "language/personal_dictionary.h"
#include "platform/system_sounds.h"
#include "polish/context_rules.h"
#include "polish/local_polish_engine.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/delivery_summary.h"
#include "session/history_row.h"
#include "session/microphone.h"
#include "session/microphone_permission.h"
#include "session/rewrite_panel.h"
#include "session/transcriber.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/hotkey_option.h"
#include "system/text_injector.h"

namespace zelk {

namespace {

constexpr Duration errorShown = seconds(3);
constexpr Duration refusedRewriteShown = seconds(4);
constexpr Duration pastedAgainShown = secondsF(1.6);

} // namespace

DictationController::DictationController(Deps deps)
    : m_view(deps.view), m_stores(deps.stores), m_services(deps.services), m_devices(std::move(deps.devices)),
      m_modelsMissing(std::move(deps.modelsMissing)), m_scope(m_lifetime.token()),
      m_display(m_view.state, m_view.capsule, m_view.sounds, m_services.clock, m_lifetime.token()),
      m_polish(PolishStep::Display{[this] { m_view.state.setSession(SessionState::refining(RefineStage::polishing)); },
                                   [this](const QString& caption) {
                                       m_view.state.setCaption({caption, {}});
                                   }},
               m_services.cloud, m_services.localPolish, &m_stores.dictionary, m_services.endpoint),
      m_recording(m_view.state, m_view.sounds, m_services.clock, *m_devices.microphone, *m_devices.transcriber),
      m_rewrite(m_view, m_display, *m_devices.rewritePanel, m_polish, m_stores.history, m_services, m_session,
                {.finish = [this] { finish(); }, .cancel = [this] { cancel(); }, .startAsk = [this] { start(true); }},
                m_lifetime.token()),
      m_editWatch(
          m_view.state, m_display, m_stores.dictionary, m_stores.suggestions, m_services.clock, [this] { reloadHotwordsLater(); },
          m_lifetime.token()),
      m_pipeline({.state = m_view.state,
                  .recording = m_recording,
                  .transcriber = *m_devices.transcriber,
                  .polish = m_polish,
                  .rewrite = m_rewrite,
                  .editWatch = m_editWatch,
                  .session = m_session},
                 m_stores, m_services) {
    // The capsule outlives us: its handlers check that we are still there.
    const CancellationToken alive = m_lifetime.token();
    m_view.capsule.connect(
        [this, alive](PolishMode mode) {
            if (!alive.isCancelled())
                setCapsuleMode(mode);
        },
        [this, alive]() {
            if (alive.isCancelled())
                return PolishMode::clean;
            return m_view.state.session().isBusy() ? m_session.mode : Settings::mode();
        });
}

DictationController::~DictationController() { m_lifetime.end(); }

// ---------------------------------------------------------------------------
// Dispatch and start

void DictationController::handleHotkey(HotkeyMonitor::HotkeyEvent event) {
    if (event == HotkeyMonitor::HotkeyEvent::cancel) {
        if (!m_view.capsule.closePopup())
            cancel();
        return;
    }
    if (m_view.state.session().isRecording())
        finish();
    else
        start(event == HotkeyMonitor::HotkeyEvent::toggleAsk);
}

void DictationController::start(bool ask) {
    if (m_view.state.session().isBusy() || m_isStarting)
        return;
    const RewriteFlow::Start meeting = m_rewrite.beforeStart(ask);
    if (meeting == RewriteFlow::Start::refused)
        return;
    m_isStarting = true;
    m_display.cancelHide();
    m_editWatch.flush();
    m_scope.renew();
    auto snapshot = TargetSnapshot::capture(m_services.desktop);
    m_scope.spawn([this, ask, iterate = meeting == RewriteFlow::Start::iteration, snapshot = std::move(snapshot)](
                      CancellationToken token) { return startSteps(ask, iterate, snapshot, token); });
}

Task<void> DictationController::startSteps(bool ask, bool iterate, std::optional<TargetSnapshot> snapshot,
                                           CancellationToken token) {
    // Every way out of here ends the start.
    struct Ending {
        DictationController* owner;
        CancellationToken token;
        ~Ending() {
            if (!token.isCancelled())
                owner->m_isStarting = false;
        }
    } ending{this, token};

    std::optional<TargetSnapshot> target = snapshot;
    if (ask) {
        Task<std::optional<QString>> checking = m_rewrite.precheck();
        const auto refusal = co_await std::move(checking);
        if (token.isCancelled())
            co_return;
        if (refusal) {
            m_display.showError(*refusal, refusedRewriteShown);
            co_return;
        }
        if (iterate) {
            target = m_rewrite.target();
        } else {
            Task<std::optional<TargetSnapshot>> looking = m_rewrite.selectionTarget(snapshot, token);
            target = co_await std::move(looking);
            if (token.isCancelled())
                co_return;
            if (!target) {
                const QString label = HotkeyOption::displayLabel(Settings::askKey());
                m_display.showError(uiText(txt::session::selectTextFirst{.key = label}), errorShown);
                co_return;
            }
        }
    }

    Task<bool> asking = m_services.microphonePermission.request();
    const bool granted = co_await std::move(asking);
    if (token.isCancelled())
        co_return;
    if (!granted) {
        m_display.showError(uiText(txt::session::noMicPermission), errorShown);
        co_return;
    }

    Transcriber& transcriber = *m_devices.transcriber;
    if (transcriber.isReady()) {
        if (iterate)
            m_rewrite.listen();
        m_isStarting = false;
        beginRecording(std::move(target), ask);
        co_return;
    }
    if (m_modelsMissing && m_modelsMissing()) {
        m_display.showError(uiText(txt::session::modelsNeeded), errorShown);
        if (m_openModelSettings)
            m_openModelSettings();
        co_return;
    }
    if (const auto failure = transcriber.failureMessage()) {
        m_display.showError(*failure, errorShown);
        co_return;
    }
    m_display.showError(uiText(txt::session::engineLoading), errorShown);
}

PolishMode DictationController::resolveSessionMode(bool ask) const {
    if (ask)
        return PolishMode::ask;
    if (Settings::autoMode()) {
        std::optional<QString> bundleID, appName;
        if (const auto& target = m_session.target) {
            bundleID = target->bundleID;
            appName = target->appName;
        }
        return ContextRules::resolveMode(bundleID, appName, Settings::appModeMap(), Settings::mode());
    }
    return Settings::mode();
}

void DictationController::beginRecording(std::optional<TargetSnapshot> target, bool ask) {
    m_session.target = std::move(target);
    m_session.isAsk = ask;
    m_session.mode = resolveSessionMode(ask);

    AppState& state = m_view.state;
    state.reset();
    state.setSession(SessionState::recording(m_services.clock.wallNow()));
    m_devices.hotkey->setCapturingEscape(true);
    m_view.capsule.show();
    if (Settings::localPolish())
        m_services.localPolish.prewarm();

    m_recording.begin(m_scope.token(), {.captureFailed =
                                            [this](const Recording::Failure& failure) {
                                                m_devices.hotkey->setCapturingEscape(false);
                                                m_display.showError(failure.timedOut       ? uiText(txt::session::micNoResponse)
                                                                    : failure.noMicrophone ? uiText(txt::capture::noMicrophone)
                                                                                           : uiText(txt::session::micFailed),
                                                                    errorShown);
                                            },
                                        .microphoneLost = [this] { finish(); }});
}

// ---------------------------------------------------------------------------
// Stop and cancel

void DictationController::finish() {
    if (!m_view.state.session().isRecording())
        return;
    m_recording.stop();
    m_devices.hotkey->setCapturingEscape(false);
    m_view.sounds.play(Sound::stop);
    m_view.state.setSession(SessionState::refining(RefineStage::transcribing));
    m_scope.spawn([this](CancellationToken token) { return finishSession(token); });
}

Task<void> DictationController::finishSession(CancellationToken token) {
    Task<Delivery> finishing = m_pipeline.run(token);
    Delivery delivery = co_await std::move(finishing);
    if (token.isCancelled())
        co_return;
    conclude(std::move(delivery));
}

// Where every finished session's records are kept, its summary shown and the capsule hidden after it.
void DictationController::conclude(Delivery delivery) {
    if (delivery.abandoned)
        return;
    AppState& state = m_view.state;
    // A record the store refused is never reported as kept: the receipt says
    // where it waits instead.
    if (delivery.note) {
        const StoreWrite kept = m_stores.notes.add(delivery.note->first, delivery.note->second);
        if (kept != StoreWrite::saved) {
            delivery.shown = SessionState::error(kept == StoreWrite::keptOnDisk ? uiText(txt::store::noteKeptOnDisk)
                                                                                : uiText(txt::store::noteKeptInMemory));
            m_view.sounds.play(Sound::error);
        }
    }
    if (delivery.record) {
        const StoreWrite kept = keepInHistory(m_stores.history, *delivery.record);
        if (kept != StoreWrite::saved && delivery.shown && delivery.shown->isDone())
            delivery.shown = SessionState::done(delivery.shown->as<SessionState::Done>()->summary + QStringLiteral(" · ") +
                                                (kept == StoreWrite::keptOnDisk ? uiText(txt::store::historyKeptOnDisk)
                                                                                : uiText(txt::store::historyKeptInMemory)));
    }
    if (delivery.undo)
        state.setUndoAction(std::move(delivery.undo));
    if (delivery.shown) {
        state.setSession(*delivery.shown);
        if (delivery.shown->isDone())
            m_view.sounds.play(Sound::delivered);
    }
    if (delivery.pasted)
        m_editWatch.start(*delivery.pasted, m_session.target);
    m_display.hideAfter(state.hasUndoAction() ? finalWaitWithUndo : finalWaitPlain);
}

void DictationController::cancel() {
    if (!m_view.state.session().isRecording())
        return;
    m_recording.abandon();
    m_devices.hotkey->setCapturingEscape(false);
    m_rewrite.stopListening();
    m_view.state.reset();
    m_view.capsule.hide();
    m_view.sounds.play(Sound::cancel);
}

void DictationController::setCapsuleMode(PolishMode mode) {
    Settings::setMode(mode);
    if (m_view.state.session().isBusy() && !m_session.isAsk)
        m_session.mode = mode;
}

void DictationController::showError(const QString& message, double secs) { m_display.showError(message, secondsF(secs)); }

// ---------------------------------------------------------------------------
// Commands of the tray and the main window

void DictationController::pasteLastResult() {
    // A running session owns the clipboard and the capsule.
    if (m_view.state.session().isBusy()) {
        qCInfo(Log::app()) << "会话进行中，不粘贴上一次结果";
        return;
    }
    const auto& last = m_stores.history.lastSession();
    if (!last || last->delivered.isEmpty()) {
        m_display.showError(uiText(txt::session::nothingToPaste), errorShown);
        return;
    }
    const QString delivered = last->delivered;
    spawn(
        [this, delivered](CancellationToken token) -> Task<void> {
            auto snapshot = TargetSnapshot::capture(m_services.desktop);
            Task<TextInjector::Outcome> delivering =
                TextInjector::deliver(m_services.desktop, TextInjector::spacedAtCaret(delivered, snapshot), snapshot);
            const TextInjector::Outcome outcome = co_await std::move(delivering);
            if (token.isCancelled())
                co_return;
            m_view.sounds.play(Sound::delivered);
            m_display.show(SessionState::done(DeliverySummary::pastedAgain(outcome, delivered)), pastedAgainShown);
        },
        m_lifetime.token());
}

void DictationController::copyLastRewriteOriginal() { m_rewrite.copyLastOriginal(); }

void DictationController::acceptSuggestion(const QString& entry) { m_editWatch.accept(entry); }

// ---------------------------------------------------------------------------
// Hotkey installation

bool DictationController::startHotkey() {
    HotkeyMonitor& hotkey = *m_devices.hotkey;
    hotkey.setToggleKeyCode(Settings::toggleKey());
    hotkey.setAskKeyCode(Settings::askKey());
    // The monitor is ours: its events end with us.
    hotkey.onEvent = [this](HotkeyMonitor::HotkeyEvent event) { handleHotkey(event); };
    m_hotkeyMounted = hotkey.start();
    return m_hotkeyMounted;
}

void DictationController::keepRetryingHotkey(std::function<void()> onMounted) {
    m_hotkeyRetry.cancel();
    m_hotkeyRetry = every(
        m_services.clock, hotkeyRetryPeriod,
        [this, onMounted = std::move(onMounted)] {
            if (m_hotkeyMounted) {
                m_hotkeyRetry.cancel();
                return;
            }
            if (!startHotkey())
                return;
            m_hotkeyRetry.cancel();
            qCInfo(Log::hotkey()) << "辅助功能授权已生效，热键自动挂载";
            if (onMounted)
                onMounted();
        },
        m_lifetime.token());
}

void DictationController::setHotkeys(int toggleKey, int askKey) {
    m_devices.hotkey->setToggleKeyCode(toggleKey);
    m_devices.hotkey->setAskKeyCode(askKey);
}

// ---------------------------------------------------------------------------
// Engine hooks

QString DictationController::hotwordText() const { return m_stores.dictionary.hotwordText(); }

void DictationController::preloadEngines() { runEngineHook(&Transcriber::load); }

void DictationController::asrModelsDidChange() { runEngineHook(&Transcriber::reloadAfterInstall); }

void DictationController::dictionaryDidChange() { reloadHotwordsLater(); }

void DictationController::reloadHotwordsLater() { runEngineHook(&Transcriber::reloadHotwords); }

// The hotwords are read now, when the hook is called, not when the engine gets to it.
void DictationController::runEngineHook(Task<void> (Transcriber::*hook)(QString)) {
    spawn(
        [this, hook, hotwords = hotwordText()](CancellationToken) -> Task<void> {
            Task<void> loading = (m_devices.transcriber.get()->*hook)(hotwords);
            co_await std::move(loading);
        },
        m_lifetime.token());
}

} // namespace zelk
