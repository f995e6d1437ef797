#pragma once

#include "core/cancellation.h"
#include "core/task.h"
#include "language/spoken_math.h"
#include "session/app_state.h"
#include "session/session_deps.h"
#include "storage/history_entry.h"
#include "storage/notes_router.h"

#include <QString>

#include <optional>
#include <utility>

namespace zelk {

class EditWatch;
class PolishStep;
class Recording;
class RewriteFlow;
struct CurrentSession;

// What a finished session ends with. The controller keeps its records, shows
// it, follows a pasted text with the edit watch and hides the capsule after it.
struct Delivery {
    // done(summary) or error(message); none when the instruction went to the rewrite panel.
    std::optional<SessionState> shown;
    std::optional<HistoryEntry> record;
    std::optional<std::pair<NoteKind, QString>> note;
    // The text pasted into the target.
    std::optional<QString> pasted;
    // Offered with the summary.
    AppState::UndoAction undo;
    // A newer session or the controller's end came first: nothing is shown, kept or hidden.
    bool abandoned = false;

    static Delivery abandonment() {
        Delivery d;
        d.abandoned = true;
        return d;
    }
};

// From the stopped recording to one Delivery: drain the samples, the final
// transcript, the dictionary's corrections and typography, then by kind of
// utterance a rewrite instruction, a calculation, a note, or dictation through
// trial rules, polish and the injector. It shows its progress (caption,
// refining stages) itself.
class FinishingPipeline {
public:
    struct Parts {
        AppState& state;
        Recording& recording;
        Transcriber& transcriber;
        PolishStep& polish;
        RewriteFlow& rewrite;
        EditWatch& editWatch;
        const CurrentSession& session;
    };

    FinishingPipeline(Parts parts, SessionStores stores, SessionServices services);

    // `token` is the session's: once it is cancelled nothing more is touched.
    Task<Delivery> run(CancellationToken token);

private:
    Task<Delivery> dictation(QString transcript, double seconds, CancellationToken token);
    Task<Delivery> calculation(SpokenMath::Route route, QString transcript, double seconds, CancellationToken token);

    Parts m_parts;
    SessionStores m_stores;
    SessionServices m_services;
};

} // namespace zelk
