#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "core/vocabulary.h"
#include "polish/polish_step.h"
#include "session/current_session.h"
#include "session/dictation_commands.h"
#include "session/edit_watch.h"
#include "session/finishing_pipeline.h"
#include "session/recording.h"
#include "session/rewrite_flow.h"
#include "session/session_deps.h"
#include "session/session_display.h"
#include "session/session_scope.h"
#include "system/hotkey_monitor.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelk {

// Runs dictation sessions from the hotkey to the delivered text. It dispatches
// (start, finish, cancel, the hotkeys) and owns the parts that do the work: the
// recording, the finishing pipeline, the rewrite flow and the edit watch. Each
// session's work runs under one scope that the next session or the
// controller's end cancels. Main thread only; every wait is on the injected clock.
class DictationController final : public DictationCommands {
public:
    struct Deps {
        SessionView view;
        SessionStores stores;
        SessionServices services;
        SessionDevices devices;
        // Whether recognition models still have to be downloaded.
        std::function<bool()> modelsMissing;
    };

    static constexpr Duration hotkeyRetryPeriod = seconds(4);
    static constexpr Duration finalWaitWithUndo = secondsF(4.0);
    static constexpr Duration finalWaitPlain = secondsF(2.2);

    explicit DictationController(Deps deps);
    ~DictationController() override;
    DictationController(const DictationController&) = delete;
    DictationController& operator=(const DictationController&) = delete;

    // --- commands
    void start(bool ask) override;
    void finish() override;
    void cancel() override;
    // A toggle while recording stops, otherwise starts; Escape cancels.
    void handleHotkey(HotkeyMonitor::HotkeyEvent event);
    void setCapsuleMode(PolishMode mode);

    bool startHotkey() override;
    void keepRetryingHotkey(std::function<void()> onMounted) override;
    bool hotkeyMounted() const override { return m_hotkeyMounted; }
    void setHotkeys(int toggleKey, int askKey) override;

    void showError(const QString& message, double seconds) override;
    void preloadEngines() override;
    void asrModelsDidChange() override;
    void dictionaryDidChange() override;
    // Preferred spellings of the dictionary's terms, newest first, capped.
    QString hotwordText() const;

    void pasteLastResult() override;
    void copyLastRewriteOriginal() override;
    bool hasRewriteOriginal() const override { return m_rewrite.lastOriginal().has_value(); }
    void acceptSuggestion(const QString& entry) override;
    void setOpenModelSettings(std::function<void()> action) override { m_openModelSettings = std::move(action); }
    void setOnRewriteOriginalChanged(std::function<void()> action) override { m_rewrite.onOriginalChanged = std::move(action); }

    // --- the parts, for the rest of the product and for tests
    AppState& state() const { return m_view.state; }
    HotkeyMonitor& hotkey() const { return *m_devices.hotkey; }
    Transcriber& transcriber() const { return *m_devices.transcriber; }
    RewritePanel& rewritePanel() const { return *m_devices.rewritePanel; }
    PolishStep& polishStep() { return m_polish; }
    Recording& recording() { return m_recording; }
    RewriteFlow& rewrite() { return m_rewrite; }
    EditWatch& editWatch() { return m_editWatch; }
    SessionDisplay& display() { return m_display; }
    // Ends what is left of the current session's work (its pipeline included).
    SessionScope& sessionScope() { return m_scope; }
    const CurrentSession& session() const { return m_session; }
    bool isStarting() const { return m_isStarting; }

private:
    Task<void> startSteps(bool ask, bool iterate, std::optional<TargetSnapshot> snapshot, CancellationToken token);
    void beginRecording(std::optional<TargetSnapshot> target, bool ask);
    PolishMode resolveSessionMode(bool ask) const;
    Task<void> finishSession(CancellationToken token);
    void conclude(Delivery delivery);
    void reloadHotwordsLater();
    void runEngineHook(Task<void> (Transcriber::*hook)(QString));

    // Declared first: the parts are handed its token, and it ends first in the destructor.
    Lifetime m_lifetime;
    SessionView m_view;
    SessionStores m_stores;
    SessionServices m_services;
    SessionDevices m_devices;
    std::function<bool()> m_modelsMissing;
    std::function<void()> m_openModelSettings;

    CurrentSession m_session;
    SessionScope m_scope;
    SessionDisplay m_display;
    PolishStep m_polish;
    Recording m_recording;
    RewriteFlow m_rewrite;
    EditWatch m_editWatch;
    FinishingPipeline m_pipeline;

    bool m_isStarting = false;
    bool m_hotkeyMounted = false;
    TaskHandle m_hotkeyRetry;
};

} // namespace zelk
