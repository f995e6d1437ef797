#pragma once

#include "core/async_stream.h"
#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "core/vocabulary.h"
#include "language/edit_learner.h"
#include "language/spoken_math.h"
#include "polish/polish_step.h"
#include "storage/history_entry.h"
#include "system/hotkey_monitor.h"
#include "system/target_snapshot.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelk {

class AppState;
class Capsule;
class CloudPolishService;
class HistoryStore;
class LocalPolishEngine;
class Microphone;
class MicrophonePermission;
class NotesStore;
class PersonalDictionary;
class RewritePanel;
class SystemSounds;
class Transcriber;
class WordSuggestionStore;
struct DesktopServices;

// Runs dictation sessions from the hotkey to the delivered text: start checks,
// recording with the live caption, the silence and stall watchdog, microphone
// recovery, the finishing pipeline and the edit-learning watch afterwards.
// Main thread only; every wait is on the injected clock.
//
// The controller keeps no session number. Late work of an ended session stays
// harmless because every callback re-reads the session state, replaced tasks
// are cancelled and check their token after each wait, and closures hold the
// controller through a QPointer.
class DictationController : public QObject {
    Q_OBJECT

public:
    // Everything the controller talks to; the shared objects must outlive it.
    struct Deps {
        AppState& state;
        Capsule& capsule;
        PersonalDictionary& dictionary;
        WordSuggestionStore& suggestions;
        HistoryStore& history;
        NotesStore& notes;
        SystemSounds& sounds;
        MicrophonePermission& microphonePermission;
        const DesktopServices& desktop;
        Clock& clock;
        CloudPolishService& cloud;
        LocalPolishEngine& localPolish;
        // Owned by the controller.
        std::unique_ptr<HotkeyMonitor> hotkey;
        std::unique_ptr<Microphone> audio;
        std::unique_ptr<Transcriber> transcriber;
        std::unique_ptr<RewritePanel> rewritePanel;
        // Whether recognition models still have to be downloaded.
        std::function<bool()> modelsMissing;
    };

    static constexpr double captureTimeout = 20.0;
    static constexpr float voiceLevel = 0.08f;
    static constexpr Duration watchdogPeriod = seconds(1);
    static constexpr Duration stallBeforeFirstChunk = seconds(8);
    static constexpr Duration stallAfterFirstChunk = seconds(2);
    static constexpr Duration silenceWarningAfter = seconds(5);
    static constexpr Duration hotkeyRetryPeriod = seconds(4);
    static constexpr qsizetype hotwordLimit = 160;

    explicit DictationController(Deps deps, QObject* parent = nullptr);
    ~DictationController() override;

    // --- session commands (Part of the hotkey dispatch, the tray and the main window)
    void start(bool ask);
    void finish();
    void cancel();
    // The hotkey's dispatch: a toggle while recording stops, otherwise starts.
    void handleHotkey(HotkeyMonitor::HotkeyEvent event);
    void setCapsuleMode(PolishMode mode);

    bool startHotkey();
    void keepRetryingHotkey(std::function<void()> onMounted);

    // --- engine hooks
    void preloadEngines();
    void asrModelsDidChange();
    void dictionaryDidChange();
    // The hotword text: preferred spellings of the terms, newest first, capped.
    QString hotwordText() const;

    void showError(const QString& message, double seconds);
    void pasteLastResult();

    // --- edit learning
    void startEditWatch(const QString& inserted, const std::optional<TargetSnapshot>& target);
    void flushPendingLearn();
    void acceptSuggestion(const QString& from);

    // --- rewrite flow plug-in: answers a message that refuses an ask session, or none.
    Task<std::optional<QString>> rewritePrecheck();
    // The recognised instruction of an ask session; installed by the rewrite flow.
    std::function<Task<void>(QString instruction, double seconds)> askRewrite;

    // --- rewrite flow (rewrite_flow.cpp); the panel's buttons call these.
    Task<void> deliverAskRewrite(QString instruction, double seconds);
    void commitRewrite(bool append);
    void copyRewrite();
    void discardRewrite();
    void iterateRewrite();
    void retargetRewrite(const QString& language);
    // Status menu: the selection before the most recent rewrite onto the clipboard.
    void copyLastRewriteOriginal();

    // Set by the application.
    std::function<void()> openModelSettings;
    std::function<void()> onRewriteOriginalChanged;
    std::optional<QString> lastRewriteOriginal;
    bool hotkeyMounted = false;

    // --- read access for the rest of the product and for tests
    AppState& state() const { return m_state; }
    HotkeyMonitor& hotkey() const { return *m_hotkey; }
    Transcriber& transcriber() const { return *m_transcriber; }
    RewritePanel& rewritePanel() const { return *m_rewritePanel; }
    PolishStep& polishStep() { return m_polish; }
    PolishMode sessionMode() const { return m_sessionMode; }
    bool sessionIsAsk() const { return m_sessionIsAsk; }
    bool isStarting() const { return m_isStarting; }
    bool recoveringAudio() const { return m_recoveringAudio; }
    bool micLostThisSession() const { return m_micLostThisSession; }
    const std::optional<TargetSnapshot>& target() const { return m_target; }
    const std::optional<TargetSnapshot>& rewriteTarget() const { return m_rewriteTarget; }
    void setRewriteTarget(std::optional<TargetSnapshot> target) { m_rewriteTarget = std::move(target); }
    const std::optional<EditLearner::Suggestion>& pendingLearned() const { return m_pendingLearned; }
    const std::optional<QString>& queuedMemoryNote() const { return m_queuedMemoryNote; }
    // The running pipeline or pending automatic hide.
    const TaskHandle& hideTask() const { return m_hideTask; }

private:
    struct Guard;

    Task<void> startSteps(bool ask, bool iterate, std::optional<TargetSnapshot> snapshot, CancellationToken token);
    void beginRecording(std::optional<TargetSnapshot> target, bool ask);
    PolishMode resolveSessionMode(bool ask) const;
    Task<void> feedLoop(AsyncStream<std::vector<float>> stream, CancellationToken token);
    Task<void> startCapture();
    // One try at starting the capture: what went wrong for the log, if anything.
    struct CaptureAttempt {
        std::optional<QString> failure;
        bool timedOut = false;
    };
    Task<CaptureAttempt> attemptCapture();
    void onChunkLevel(float level);
    void startSilenceWatchdog();
    void watchdogTick();
    void handleAudioInterruption(const QString& reason);
    Task<void> recoveryLoop(CancellationToken token);
    void finishStream();
    void endTranscriberSessionLater();
    void replaceHideTask(Duration delay);
    void reloadHotwordsLater();
    void runEngineHook(Task<void> (Transcriber::*hook)(QString));

    // Finishing pipeline.
    Task<void> finishingPipeline(CancellationToken token);
    Task<void> deliverCalc(SpokenMath::Route route, QString final, double seconds);
    Task<void> finalWait(CancellationToken token);
    void recordHistory(HistoryEntry entry);

    // Rewrite flow.
    void installRewriteFlow();
    Task<void> runRewriteRound(QString base, QString instruction, std::optional<QString> lang);
    Task<void> deliverRewriteCommit(QString text, bool append);
    void recordRewrite(const QString& outcome, const std::optional<QString>& delivered);

    // Edit learning.
    Task<void> editWatch(QString inserted, TargetSnapshot target, CancellationToken token);
    void learn(const EditLearner::Suggestion& suggestion, bool silent);

    AppState& m_state;
    Capsule& m_capsule;
    PersonalDictionary& m_dictionary;
    WordSuggestionStore& m_suggestions;
    HistoryStore& m_history;
    NotesStore& m_notes;
    SystemSounds& m_sounds;
    MicrophonePermission& m_permission;
    const DesktopServices& m_desktop;
    Clock& m_clock;
    CloudPolishService& m_cloud;
    LocalPolishEngine& m_localPolish;
    std::unique_ptr<HotkeyMonitor> m_hotkey;
    std::unique_ptr<Microphone> m_audio;
    std::unique_ptr<Transcriber> m_transcriber;
    std::unique_ptr<RewritePanel> m_rewritePanel;
    std::function<bool()> m_modelsMissing;
    PolishStep m_polish;

    TaskHandle m_editWatchTask;
    std::optional<EditLearner::Suggestion> m_pendingLearned;
    std::optional<QString> m_queuedMemoryNote;
    TaskHandle m_captureTask;
    std::optional<AsyncStream<std::vector<float>>> m_audioContinuation;
    TaskHandle m_feedTask;
    TaskHandle m_hideTask;
    TaskHandle m_startTask;
    std::optional<TargetSnapshot> m_target;
    PolishMode m_sessionMode = PolishMode::clean;
    bool m_sessionIsAsk = false;
    std::optional<TargetSnapshot> m_rewriteTarget;
    double m_rewriteSeconds = 0;
    QString m_rewriteSource;
    int m_rewriteRecordedVersion = -1;
    quint64 m_rewriteRound = 0;
    Duration m_lastVoiceAt{};
    TaskHandle m_silenceWatchdog;
    bool m_warnedThisSession = false;
    Duration m_lastChunkAt{};
    bool m_recoveringAudio = false;
    TaskHandle m_recoveryTask;
    bool m_isStarting = false;
    bool m_micLostThisSession = false;
    TaskHandle m_hotkeyRetryTask;
    TaskHandle m_hotwordTask;
    // Cancels every task of the controller when it goes.
    Lifetime m_lifetime;
};

} // namespace zelk
