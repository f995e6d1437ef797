#include "session/dictation_controller.h"

#include "asr/audio_capture.h"
#include "asr/audio_recovery.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/thread_poster.h"
#include "core/timer.h"
#include "core/user_error.h"
#include "language/personal_dictionary.h"
#include "platform/system_sounds.h"
#include "polish/cloud_polish_service.h"
#include "polish/context_rules.h"
#include "polish/local_polish_engine.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/microphone.h"
#include "session/microphone_permission.h"
#include "session/rewrite_panel.h"
#include "session/transcriber.h"
#include "system/hotkey_option.h"
#include "system/selection_reader.h"

namespace zelk {

namespace {

bool isBusy(const SessionState& s) { return s.isRecording() || s.isRefining(); }

} // namespace

DictationController::DictationController(Deps deps, QObject* parent)
    : QObject(parent), m_state(deps.state), m_capsule(deps.capsule), m_dictionary(deps.dictionary),
      m_suggestions(deps.suggestions), m_history(deps.history), m_notes(deps.notes), m_sounds(deps.sounds),
      m_permission(deps.microphonePermission), m_desktop(deps.desktop), m_clock(deps.clock), m_cloud(deps.cloud),
      m_localPolish(deps.localPolish), m_hotkey(std::move(deps.hotkey)), m_audio(std::move(deps.audio)),
      m_transcriber(std::move(deps.transcriber)), m_rewritePanel(std::move(deps.rewritePanel)),
      m_modelsMissing(std::move(deps.modelsMissing)),
      m_polish(PolishStep::Display{[this] { m_state.setSession(SessionState::refining(RefineStage::polishing)); },
                                   [this](const QString& caption) {
                                       m_state.setCaption({caption, {}});
                                   }},
               deps.cloud, deps.localPolish, &deps.dictionary) {
    m_lastVoiceAt = m_lastChunkAt = m_clock.now();
    const CancellationToken alive = m_lifetime.token();
    m_capsule.connect(
        [this, alive](PolishMode mode) {
            if (!alive.isCancelled())
                setCapsuleMode(mode);
        },
        [this, alive]() {
            if (alive.isCancelled())
                return PolishMode::clean;
            if (isBusy(m_state.session()))
                return m_sessionMode;
            return Settings::mode();
        });
    installRewriteFlow();
}

DictationController::~DictationController() {
    m_lifetime.end();
    if (m_audioContinuation)
        m_audioContinuation->finish();
    m_audio->stop();
}

// ---------------------------------------------------------------------------
// Dispatch and start

void DictationController::handleHotkey(HotkeyMonitor::HotkeyEvent event) {
    if (event == HotkeyMonitor::HotkeyEvent::cancel) {
        cancel();
        return;
    }
    if (m_state.session().isRecording())
        finish();
    else
        start(event == HotkeyMonitor::HotkeyEvent::toggleAsk);
}

void DictationController::start(bool ask) {
    if (isBusy(m_state.session()) || m_isStarting)
        return;
    bool iterate = false;
    if (m_rewritePanel->isVisible()) {
        if (!ask) {
            m_rewritePanel->close();
        } else {
            const auto kind = m_rewritePanel->phase().kind;
            if (kind == RewritePhase::Kind::thinking || kind == RewritePhase::Kind::streaming)
                return;
            iterate = true;
        }
    }
    m_isStarting = true;
    m_hideTask.cancel();
    flushPendingLearn();
    auto snapshot = TargetSnapshot::capture(m_desktop);
    m_startTask = spawn([this, ask, iterate, snapshot = std::move(snapshot)](
                            CancellationToken token) { return startSteps(ask, iterate, snapshot, token); },
                        m_lifetime.token());
}

Task<void> DictationController::startSteps(bool ask, bool iterate, std::optional<TargetSnapshot> snapshot,
                                           CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    // Every way out of here ends the start.
    struct Ending {
        DictationController* owner;
        CancellationToken alive;
        ~Ending() {
            if (!alive.isCancelled())
                owner->m_isStarting = false;
        }
    } ending{this, alive};

    std::optional<TargetSnapshot> target = snapshot;
    if (ask) {
        Task<std::optional<QString>> checking = rewritePrecheck();
        const auto refusal = co_await std::move(checking);
        if (alive.isCancelled() || token.isCancelled())
            co_return;
        if (refusal) {
            showError(*refusal, 4);
            co_return;
        }
        if (iterate) {
            target = m_rewriteTarget;
        } else {
            if (snapshot && !snapshot->focusedElement) {
                Task<std::optional<TargetSnapshot>> looking = TargetSnapshot::captureFocused(m_desktop, token);
                auto settled = co_await std::move(looking);
                if (alive.isCancelled() || token.isCancelled())
                    co_return;
                snapshot = std::move(settled);
            }
            if (snapshot && text::trimmedWhitespaceAndNewlines(snapshot->selectedText.value_or(QString())).isEmpty()) {
                Task<std::optional<QString>> reading = SelectionReader::readViaCopy(m_desktop, token);
                const auto copied = co_await std::move(reading);
                if (alive.isCancelled() || token.isCancelled())
                    co_return;
                if (copied)
                    snapshot->selectedText = copied;
            }
            if (!snapshot || text::trimmedWhitespaceAndNewlines(snapshot->selectedText.value_or(QString())).isEmpty()) {
                const QString label = HotkeyOption::displayLabel(Settings::askKey());
                showError(Settings::localized(QStringLiteral("先选中一段文本，再按 ") + label + QStringLiteral(" 口述指令"),
                                              QStringLiteral("Select some text first, then press ") + label +
                                                  QStringLiteral(" and speak")),
                          3);
                co_return;
            }
            target = snapshot;
        }
    }

    Task<bool> asking = m_permission.request();
    const bool granted = co_await std::move(asking);
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    if (!granted) {
        showError(QStringLiteral("没有麦克风权限：请在 设置 → 隐私 → 麦克风 里允许 Zelk"), 3);
        co_return;
    }

    if (m_transcriber->isReady()) {
        if (iterate)
            m_rewritePanel->setListening(true);
        m_isStarting = false;
        beginRecording(std::move(target), ask);
        co_return;
    }
    if (m_modelsMissing && m_modelsMissing()) {
        showError(Settings::localized(QStringLiteral("首次使用需下载识别模型——已为你打开设置页"),
                                      QStringLiteral("First run needs the speech models — opening Settings")),
                  3);
        if (openModelSettings)
            openModelSettings();
        co_return;
    }
    if (const auto failure = m_transcriber->failureMessage()) {
        showError(*failure, 3);
        co_return;
    }
    showError(
        Settings::localized(QStringLiteral("识别引擎加载中，请稍候再试"), QStringLiteral("Engine loading, try again shortly")),
        3);
}

PolishMode DictationController::resolveSessionMode(bool ask) const {
    if (ask)
        return PolishMode::ask;
    if (Settings::autoMode()) {
        std::optional<QString> bundleID, appName;
        if (m_target) {
            bundleID = m_target->bundleID;
            appName = m_target->appName;
        }
        return ContextRules::resolveMode(bundleID, appName, Settings::appModeMap(), Settings::mode());
    }
    return Settings::mode();
}

void DictationController::beginRecording(std::optional<TargetSnapshot> target, bool ask) {
    m_target = std::move(target);
    m_sessionIsAsk = ask;
    m_sessionMode = resolveSessionMode(ask);

    m_state.reset();
    m_state.setSession(SessionState::recording(m_clock.wallNow()));
    m_hotkey->setCapturingEscape(true);
    m_capsule.show();

    if (Settings::localPolish())
        m_localPolish.prewarm();

    AsyncStream<std::vector<float>> stream;
    m_audioContinuation = stream;
    m_feedTask = spawn([this, stream](CancellationToken token) { return feedLoop(stream, token); }, m_lifetime.token());

    m_lastVoiceAt = m_lastChunkAt = m_clock.now();
    m_warnedThisSession = m_recoveringAudio = m_micLostThisSession = false;

    const CancellationToken alive = m_lifetime.token();
    m_audio->setOnConfigurationChange([this, alive] {
        if (!alive.isCancelled())
            handleAudioInterruption(QStringLiteral("输入设备变化"));
    });

    m_captureTask.cancel();
    m_captureTask = spawn(
        [this, alive](CancellationToken token) -> Task<void> {
            Task<CaptureAttempt> attempting = attemptCapture();
            const auto [failure, timedOut] = co_await std::move(attempting);
            if (alive.isCancelled() || token.isCancelled())
                co_return;
            if (!failure) {
                m_lastChunkAt = m_clock.now();
                startSilenceWatchdog();
                co_return;
            }
            if (!m_state.session().isRecording())
                co_return;
            qCCritical(Log::audio()).noquote() << QStringLiteral("启动采集失败：%1").arg(*failure);
            m_hotkey->setCapturingEscape(false);
            finishStream();
            m_feedTask.cancel();
            endTranscriberSessionLater();
            showError(timedOut
                          ? Settings::localized(QStringLiteral("麦克风无响应，请检查或在声音设置里切换麦克风"),
                                                QStringLiteral("Microphone not responding — check or switch the input device"))
                          : Settings::localized(QStringLiteral("麦克风启动失败"), QStringLiteral("Microphone failed to start")),
                      3);
        },
        m_lifetime.token());
}

Task<void> DictationController::feedLoop(AsyncStream<std::vector<float>> stream, CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    m_transcriber->beginSession();
    while (true) {
        auto next = stream.next();
        std::optional<std::vector<float>> samples = co_await std::move(next);
        if (!samples || alive.isCancelled() || token.isCancelled())
            co_return;
        Task<std::optional<SherpaStreamingASR::Partial>> feeding = m_transcriber->feed(std::move(*samples));
        const auto partial = co_await std::move(feeding);
        if (alive.isCancelled() || token.isCancelled())
            co_return;
        if (partial && m_state.session().isRecording())
            m_state.setCaption({partial->committed, partial->pending});
    }
}

Task<void> DictationController::startCapture() {
    Microphone::ChunkHandler handler;
    if (m_audioContinuation) {
        // The stream and the poster are captured, never the controller's fields:
        // this runs on the audio thread. A finished stream drops the samples.
        const CancellationToken alive = m_lifetime.token();
        handler = [this, stream = *m_audioContinuation, poster = ThreadPoster::current(), alive](std::vector<float> samples,
                                                                                                 float level) {
            stream.yield(std::move(samples));
            poster.post([this, alive, level] {
                if (!alive.isCancelled())
                    onChunkLevel(level);
            });
        };
    } else {
        handler = [](std::vector<float>, float) {};
    }
    Task<void> starting = m_audio->start(std::move(handler), captureTimeout);
    co_await std::move(starting);
}

Task<DictationController::CaptureAttempt> DictationController::attemptCapture() {
    CaptureAttempt attempt;
    try {
        Task<void> starting = startCapture();
        co_await std::move(starting);
    } catch (const CaptureError& e) {
        attempt.failure = e.logDetail();
        attempt.timedOut = e.errorCase() == CaptureError::Case::timeout;
    } catch (const std::exception& e) {
        attempt.failure = logText(e);
    }
    co_return attempt;
}

void DictationController::onChunkLevel(float level) {
    if (!m_state.session().isRecording())
        return;
    m_lastChunkAt = m_clock.now();
    if (!m_state.micReady()) {
        m_state.setMicReady(true);
        m_sounds.play(Sound::pop);
        qCDebug(Log::audio()) << "麦克风首帧到达，提示可说话";
    }
    m_state.setAudioLevel(level);
    if (level > voiceLevel) {
        m_lastVoiceAt = m_clock.now();
        m_state.setMicWarning(false);
    }
}

// ---------------------------------------------------------------------------
// Watchdog and recovery

void DictationController::startSilenceWatchdog() {
    m_silenceWatchdog.cancel();
    m_silenceWatchdog = every(
        m_clock, watchdogPeriod, [this] { watchdogTick(); }, m_lifetime.token());
}

void DictationController::watchdogTick() {
    if (!m_state.session().isRecording()) {
        m_silenceWatchdog.cancel();
        return;
    }
    const Duration now = m_clock.now();
    const Duration stallLimit = m_state.micReady() ? stallAfterFirstChunk : stallBeforeFirstChunk;
    if (!m_recoveringAudio && now - m_lastChunkAt > stallLimit) {
        handleAudioInterruption(QStringLiteral("采集无数据"));
    } else if (now - m_lastVoiceAt > silenceWarningAfter && m_state.caption() == CaptionText{} && !m_state.micWarning()) {
        m_state.setMicWarning(true);
        if (!m_warnedThisSession) {
            m_warnedThisSession = true;
            m_sounds.play(Sound::funk);
        }
    }
}

void DictationController::handleAudioInterruption(const QString& reason) {
    if (!m_state.session().isRecording() || m_recoveringAudio)
        return;
    m_recoveringAudio = true;
    qCInfo(Log::audio()).noquote() << QStringLiteral("%1，重建采集续录").arg(reason);
    m_audio->stop();
    m_state.setMicNotice(
        Settings::localized(QStringLiteral("麦克风已断开或切换，正在重新连接…"), QStringLiteral("Mic changed — reconnecting…")));
    m_recoveryTask.cancel();
    m_recoveryTask = spawn([this](CancellationToken token) { return recoveryLoop(token); }, m_lifetime.token());
}

Task<void> DictationController::recoveryLoop(CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    const auto& delays = AudioRecovery::retryDelays;
    for (std::size_t attempt = 0; attempt < delays.size(); ++attempt) {
        Task<bool> sleeping = m_clock.sleep(delays[attempt], token);
        co_await std::move(sleeping);
        if (alive.isCancelled() || token.isCancelled() || !m_state.session().isRecording())
            co_return;
        Task<CaptureAttempt> attempting = attemptCapture();
        const std::optional<QString> failure = (co_await std::move(attempting)).failure;
        if (alive.isCancelled() || token.isCancelled())
            co_return;
        if (!failure) {
            m_lastChunkAt = m_clock.now();
            m_state.setMicNotice(std::nullopt);
            m_recoveringAudio = false;
            qCInfo(Log::audio()) << "采集已恢复";
            co_return;
        }
        qCCritical(Log::audio()).noquote() << QStringLiteral("重建采集失败：%1").arg(*failure);
    }
    if (!m_state.session().isRecording())
        co_return;
    m_recoveringAudio = false;
    m_micLostThisSession = true;
    m_state.setMicNotice(std::nullopt);
    qCCritical(Log::audio()) << "麦克风无法恢复，提前收尾";
    finish();
}

// ---------------------------------------------------------------------------
// Stop and cancel

void DictationController::finishStream() {
    if (m_audioContinuation)
        m_audioContinuation->finish();
    m_audioContinuation.reset();
}

void DictationController::endTranscriberSessionLater() {
    // Ends after whatever the transcriber is still doing for this session.
    const CancellationToken alive = m_lifetime.token();
    spawn(
        [this, alive](CancellationToken) -> Task<void> {
            if (!alive.isCancelled())
                m_transcriber->endSession();
            co_return;
        },
        m_lifetime.token());
}

void DictationController::finish() {
    if (!m_state.session().isRecording())
        return;
    m_recoveryTask.cancel();
    m_recoveringAudio = false;
    m_audio->stop();

    m_state.setMicNotice(std::nullopt);
    m_silenceWatchdog.cancel();
    m_hotkey->setCapturingEscape(false);
    m_state.setAudioLevel(0);
    m_state.setMicWarning(false);

    m_sounds.play(Sound::tink);
    // The feed loop drains what is queued and ends; it is not cancelled.
    finishStream();
    m_state.setSession(SessionState::refining(RefineStage::transcribing));
    m_hideTask = spawn([this](CancellationToken token) { return finishingPipeline(token); }, m_lifetime.token());
}

void DictationController::cancel() {
    if (!m_state.session().isRecording())
        return;
    m_recoveryTask.cancel();
    m_audio->stop();
    m_recoveringAudio = false;
    m_silenceWatchdog.cancel();
    m_hotkey->setCapturingEscape(false);

    finishStream();
    m_feedTask.cancel();
    endTranscriberSessionLater();

    m_rewritePanel->setListening(false);
    m_state.reset();
    m_capsule.hide();
    m_sounds.play(Sound::bottle);
}

void DictationController::setCapsuleMode(PolishMode mode) {
    Settings::setMode(mode);
    if (isBusy(m_state.session()) && !m_sessionIsAsk)
        m_sessionMode = mode;
}

// ---------------------------------------------------------------------------
// Error display and automatic hide

void DictationController::replaceHideTask(Duration delay) {
    // The replaced task is not cancelled and may still fire: it must never end
    // a session that started since (that would hide a running recording).
    m_hideTask = after(
        m_clock, delay,
        [this] {
            if (isBusy(m_state.session()))
                return;
            m_state.reset();
            m_capsule.hide();
        },
        m_lifetime.token());
}

void DictationController::showError(const QString& message, double secs) {
    m_sounds.play(Sound::basso);
    m_state.setSession(SessionState::error(message));
    m_capsule.show();
    // The previous hide task is replaced, not cancelled.
    replaceHideTask(secondsF(secs));
}

// ---------------------------------------------------------------------------
// Hotkey installation

bool DictationController::startHotkey() {
    m_hotkey->setToggleKeyCode(Settings::toggleKey());
    m_hotkey->setAskKeyCode(Settings::askKey());
    const CancellationToken alive = m_lifetime.token();
    m_hotkey->onEvent = [this, alive](HotkeyMonitor::HotkeyEvent event) {
        if (!alive.isCancelled())
            handleHotkey(event);
    };
    hotkeyMounted = m_hotkey->start();
    return hotkeyMounted;
}

void DictationController::keepRetryingHotkey(std::function<void()> onMounted) {
    m_hotkeyRetryTask.cancel();
    m_hotkeyRetryTask = every(
        m_clock, hotkeyRetryPeriod,
        [this, onMounted = std::move(onMounted)] {
            if (hotkeyMounted) {
                m_hotkeyRetryTask.cancel();
                return;
            }
            if (!startHotkey())
                return;
            m_hotkeyRetryTask.cancel();
            qCInfo(Log::hotkey()) << "辅助功能授权已生效，热键自动挂载";
            if (onMounted)
                onMounted();
        },
        m_lifetime.token());
}

// ---------------------------------------------------------------------------
// Engine hooks

QString DictationController::hotwordText() const { return m_dictionary.hotwordText(); }

void DictationController::preloadEngines() { runEngineHook(&Transcriber::load); }

void DictationController::asrModelsDidChange() { runEngineHook(&Transcriber::reloadAfterInstall); }

void DictationController::reloadHotwordsLater() { runEngineHook(&Transcriber::reloadHotwords); }

// The hotwords are read now, when the hook is called, not when the engine gets to it.
void DictationController::runEngineHook(Task<void> (Transcriber::*hook)(QString)) {
    const CancellationToken alive = m_lifetime.token();
    spawn(
        [this, alive, hook, hotwords = hotwordText()](CancellationToken) -> Task<void> {
            if (alive.isCancelled())
                co_return;
            Task<void> loading = (m_transcriber.get()->*hook)(hotwords);
            co_await std::move(loading);
        },
        m_lifetime.token());
}

void DictationController::dictionaryDidChange() { reloadHotwordsLater(); }

// ---------------------------------------------------------------------------
// Rewrite pre-check

Task<std::optional<QString>> DictationController::rewritePrecheck() {
    const CancellationToken alive = m_lifetime.token();
    const bool cloudOff = Settings::cloudPolishUserDisabled();
    if (!cloudOff && !m_cloud.status()) {
        Task<void> refreshing = m_cloud.refresh();
        co_await std::move(refreshing);
        if (alive.isCancelled())
            co_return std::nullopt;
    }
    if (cloudOff)
        co_return Settings::localized(QStringLiteral("改写需要云润色——请在设置里打开「云润色」"),
                                      QStringLiteral("Rewrite uses cloud polish — turn it on in Settings"));
    m_cloud.refreshIfStale(seconds(600));
    if (m_cloud.servingPlan())
        co_return std::nullopt;
    switch (m_cloud.unusableReason()) {
    case CloudFailure::network:
        co_return Settings::localized(QStringLiteral("云润色连不上（检查网络），选区未改动"),
                                      QStringLiteral("Cloud polish unreachable (check network) — selection unchanged"));
    case CloudFailure::quota:
        co_return Settings::localized(QStringLiteral("本月云润色额度已用完，选区未改动"),
                                      QStringLiteral("Cloud polish quota used up this month — selection unchanged"));
    case CloudFailure::unavailable: break;
    }
    co_return Settings::localized(QStringLiteral("云润色暂不可用，选区未改动"),
                                  QStringLiteral("Cloud polish unavailable right now — selection unchanged"));
}

} // namespace zelk
