#pragma once

#include "core/cancellation.h"
#include "core/task.h"
#include "session/session_deps.h"
#include "system/target_snapshot.h"

#include <QString>

#include <functional>
#include <optional>

namespace zelk {

class PolishStep;
class SessionDisplay;
struct CurrentSession;

// The voice rewrite of a selection: the pre-check of an ask session, each
// round of the cloud request, the rewrite panel's actions, the commit into the
// target and the history row. Recording the instruction is an ordinary
// session's; its transcript arrives through receive().
class RewriteFlow {
public:
    // The session commands the panel's buttons lead to.
    struct Commands {
        std::function<void()> finish;
        std::function<void()> cancel;
        std::function<void()> startAsk;
    };
    // How a session start meets the panel.
    enum class Start {
        fresh,     // the panel is closed (or was closed for a dictation)
        iteration, // a further instruction for the result on the panel
        refused,   // a round is still running
    };

    RewriteFlow(SessionView view, SessionDisplay& display, RewritePanel& panel, PolishStep& polish, HistoryStore& history,
                SessionServices services, const CurrentSession& session, Commands commands, CancellationToken owner);

    // A message that refuses an ask session, or none.
    Task<std::optional<QString>> precheck();
    Start beforeStart(bool ask);
    // The target of a fresh rewrite: `snapshot` once its program reports the focus,
    // its selection read by copying when it shows none. None without a selection.
    Task<std::optional<TargetSnapshot>> selectionTarget(std::optional<TargetSnapshot> snapshot, CancellationToken token);
    // The panel listens for a further instruction.
    void listen();
    // The recognised instruction of an ask session; resumes once its round has answered.
    Task<void> receive(QString instruction, double seconds);
    // Nothing was heard: a listening panel goes back to its result.
    void stopListening();

    void commit(bool append);
    void copy();
    void discard();
    void iterate();
    void retarget(const QString& language);
    // The selection before the most recent rewrite onto the clipboard, with a receipt.
    void copyLastOriginal();

    const std::optional<QString>& lastOriginal() const { return m_lastOriginal; }
    std::function<void()> onOriginalChanged;
    // The application whose selection is rewritten; kept across rounds until commit or discard.
    const std::optional<TargetSnapshot>& target() const { return m_target; }
    void setTarget(std::optional<TargetSnapshot> target) { m_target = std::move(target); }

private:
    Task<void> runRound(QString base, QString instruction, std::optional<QString> lang);
    Task<void> deliverCommit(QString text, bool append);
    void record(const QString& outcome, const std::optional<QString>& delivered);

    SessionView m_view;
    SessionDisplay& m_display;
    RewritePanel& m_panel;
    PolishStep& m_polish;
    HistoryStore& m_history;
    SessionServices m_services;
    const CurrentSession& m_session;
    Commands m_commands;
    CancellationToken m_owner;

    std::optional<TargetSnapshot> m_target;
    double m_seconds = 0;
    QString m_source;
    // The panel's version last written to history; -1 when none.
    int m_recordedVersion = -1;
    // A discard or commit while an answer is on its way makes it stale.
    quint64 m_round = 0;
    std::optional<QString> m_lastOriginal;
};

} // namespace zelk
