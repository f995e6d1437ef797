#pragma once

#include "core/cancellation.h"
#include "core/clock.h"
#include "core/task.h"
#include "language/edit_learner.h"
#include "system/target_snapshot.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zelk {

class AppState;
class PersonalDictionary;
class SessionDisplay;
class WordSuggestionStore;

// After a paste, re-reads the target field for a while and learns the
// correction the user made there by hand: a term for the dictionary or a
// trial rule, with a notice that offers undo. At most one watch runs.
class EditWatch {
public:
    static constexpr Duration firstReadDelay = secondsF(0.6);
    static constexpr Duration pollPeriod = secondsF(0.8);
    static constexpr Duration watchLimit = seconds(30);
    static constexpr Duration settledAfter = secondsF(1.2);
    static constexpr qsizetype longestField = 500;
    static constexpr Duration noticeShown = secondsF(3.2);

    // `reloadHotwords` rebuilds the recogniser's hotwords after the dictionary changed.
    EditWatch(AppState& state, SessionDisplay& display, PersonalDictionary& dictionary, WordSuggestionStore& suggestions,
              Clock& clock, std::function<void()> reloadHotwords, CancellationToken owner);

    // Watches the field that received `inserted`; replaces a running watch.
    void start(const QString& inserted, const std::optional<TargetSnapshot>& target);
    // At a session start: ends the watch and learns, without a notice, what it has seen.
    void flush();
    // The user accepted a pending word suggestion in the main window.
    void accept(const QString& from);
    // The short notice a learning during a session left for that session's summary.
    std::optional<QString> takeQueuedNote() { return std::exchange(m_queuedNote, std::nullopt); }

    const std::optional<EditLearner::Suggestion>& pending() const { return m_pending; }
    const std::optional<QString>& queuedNote() const { return m_queuedNote; }

private:
    Task<void> watch(QString inserted, TargetSnapshot target, CancellationToken token);
    void learn(const EditLearner::Suggestion& suggestion, bool silent);

    AppState& m_state;
    SessionDisplay& m_display;
    PersonalDictionary& m_dictionary;
    WordSuggestionStore& m_suggestions;
    Clock& m_clock;
    std::function<void()> m_reloadHotwords;
    CancellationToken m_owner;

    TaskHandle m_watch;
    // Seen but not yet learned.
    std::optional<EditLearner::Suggestion> m_pending;
    std::optional<QString> m_queuedNote;
};

} // namespace zelk
