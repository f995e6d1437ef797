#include "session/rewrite_flow.h"

#include "core/log.h"
#include "core/text.h"
#include "core/texts/rewrite.h"
#include "platform/system_sounds.h"
#include "polish/polish_step.h"
#include "polish/rewrite_intent.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/current_session.h"
#include "session/delivery_summary.h"
#include "session/history_row.h"
#include "session/rewrite_panel.h"
#include "session/session_display.h"
#include "system/selection_reader.h"
#include "system/text_injector.h"

namespace zelk {

namespace {

constexpr Duration committedShown = secondsF(2.2);
constexpr Duration originalCopiedShown = secondsF(1.6);

bool roundRunning(const RewritePhase& phase) {
    return phase.kind == RewritePhase::Kind::thinking || phase.kind == RewritePhase::Kind::streaming;
}

} // namespace

RewriteFlow::RewriteFlow(SessionView view, SessionDisplay& display, RewritePanel& panel, PolishStep& polish,
                         HistoryStore& history, SessionServices services, const CurrentSession& session, Commands commands,
                         CancellationToken owner)
    : m_view(view), m_display(display), m_panel(panel), m_polish(polish), m_history(history), m_services(services),
      m_session(session), m_commands(std::move(commands)), m_owner(std::move(owner)) {
    // The panel dies with the controller that owns this flow, so the handlers never outlive it.
    m_panel.onReplace = [this] { commit(false); };
    m_panel.onAppend = [this] { commit(true); };
    m_panel.onCopy = [this] { copy(); };
    m_panel.onDiscard = [this] { discard(); };
    m_panel.onIterate = [this] { iterate(); };
    m_panel.onRetarget = [this](const QString& language) { retarget(language); };
}

Task<std::optional<QString>> RewriteFlow::precheck() {
    const CancellationToken owner = m_owner;
    Task<std::optional<QString>> checking = m_polish.rewritePrecheck();
    std::optional<QString> refused = co_await std::move(checking);
    if (owner.isCancelled())
        co_return std::nullopt;
    co_return refused;
}

RewriteFlow::Start RewriteFlow::beforeStart(bool ask) {
    if (!m_panel.isVisible())
        return Start::fresh;
    if (!ask) {
        m_panel.close();
        return Start::fresh;
    }
    return roundRunning(m_panel.phase()) ? Start::refused : Start::iteration;
}

Task<std::optional<TargetSnapshot>> RewriteFlow::selectionTarget(std::optional<TargetSnapshot> snapshot,
                                                                 CancellationToken token) {
    const DesktopServices& desktop = m_services.desktop;
    if (snapshot && !snapshot->focusedElement) {
        Task<std::optional<TargetSnapshot>> looking = TargetSnapshot::captureFocused(desktop, token);
        auto settled = co_await std::move(looking);
        if (token.isCancelled())
            co_return std::nullopt;
        snapshot = std::move(settled);
    }
    if (snapshot && text::trimmedWhitespaceAndNewlines(snapshot->selectedText.value_or(QString())).isEmpty()) {
        Task<std::optional<QString>> reading = SelectionReader::readViaCopy(desktop, token);
        const auto copied = co_await std::move(reading);
        if (token.isCancelled())
            co_return std::nullopt;
        if (copied)
            snapshot->selectedText = copied;
    }
    if (!snapshot || text::trimmedWhitespaceAndNewlines(snapshot->selectedText.value_or(QString())).isEmpty())
        co_return std::nullopt;
    co_return snapshot;
}

void RewriteFlow::listen() { m_panel.setListening(true); }

void RewriteFlow::stopListening() { m_panel.setListening(false); }

Task<void> RewriteFlow::receive(QString instruction, double secs) {
    QString original;
    QString base;
    const bool iteration = m_panel.isVisible() && m_panel.phase().kind == RewritePhase::Kind::listening;
    if (iteration) {
        original = m_panel.original();
        m_seconds += secs;
        base = m_panel.result().isEmpty() ? original : m_panel.result();
    } else {
        const auto& target = m_session.target;
        const QString selection =
            target ? text::trimmedWhitespaceAndNewlines(target->selectedText.value_or(QString())) : QString();
        if (selection.isEmpty()) {
            m_view.state.setSession(SessionState::error(uiText(txt::rewrite::selectionLost)));
            co_return;
        }
        m_target = target;
        m_seconds = secs;
        m_recordedVersion = -1;
        original = base = selection;
    }
    const std::optional<QString> lang = RewriteIntent::translateTarget(instruction);
    m_view.state.reset();
    m_view.capsule.hide();
    if (iteration)
        m_panel.beginRound(instruction, lang);
    else
        m_panel.open(original, instruction, lang);
    m_lastOriginal = original;
    if (onOriginalChanged)
        onOriginalChanged();
    Task<void> round = runRound(base, instruction, lang);
    co_await std::move(round);
}

Task<void> RewriteFlow::runRound(QString base, QString instruction, std::optional<QString> lang) {
    const CancellationToken owner = m_owner;
    const quint64 round = ++m_round;
    // The answer shows in the panel as it is written, while this round is the current one.
    auto onText = [this, owner, round](const QString& soFar) {
        if (!owner.isCancelled() && round == m_round && !soFar.isEmpty())
            m_panel.stream(soFar);
    };
    Task<PolishStep::RewriteAnswer> asking = m_polish.rewrite(base, instruction, lang, owner, onText);
    const PolishStep::RewriteAnswer answer = co_await std::move(asking);
    if (owner.isCancelled() || round != m_round)
        co_return;
    if (answer.text) {
        m_source = answer.source;
        m_view.state.setFinalText(*answer.text);
        m_panel.deliver(*answer.text);
    } else {
        m_panel.fail(answer.failure);
    }
}

void RewriteFlow::commit(bool append) {
    if (!m_panel.canAct())
        return;
    QString text = m_panel.result();
    if (append) {
        const QString original = m_panel.original();
        text = original + (original.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) + text;
    }
    ++m_round;
    m_panel.close();
    m_display.cancelHide();
    spawn([this, text, append](CancellationToken) { return deliverCommit(text, append); }, m_owner);
}

Task<void> RewriteFlow::deliverCommit(QString text, bool append) {
    const CancellationToken owner = m_owner;
    const DesktopServices& desktop = m_services.desktop;
    if (m_target) {
        // The panel held the keyboard until now: only with the target back in
        // front is its selection the one a paste would replace.
        Task<std::optional<QString>> returning = TextInjector::returnToTarget(desktop, *m_target);
        const std::optional<QString> unreachable = co_await std::move(returning);
        if (owner.isCancelled())
            co_return;
        if (!unreachable) {
            const auto fresh = TargetSnapshot::capture(desktop);
            const QString selection =
                fresh ? text::trimmedWhitespaceAndNewlines(fresh->selectedText.value_or(QString())) : QString();
            if (!selection.isEmpty() && selection != m_panel.original()) {
                TextInjector::putOnClipboard(desktop.clipboard, m_panel.result());
                m_view.sounds.play(Sound::delivered);
                record(QStringLiteral("copied"), text);
                m_target.reset();
                m_display.show(SessionState::done(DeliverySummary::rewriteSelectionMoved()), committedShown);
                co_return;
            }
        }
    }
    Task<TextInjector::Outcome> delivering = TextInjector::deliver(desktop, text, m_target);
    const TextInjector::Outcome outcome = co_await std::move(delivering);
    if (owner.isCancelled())
        co_return;
    m_view.sounds.play(Sound::delivered);
    record(TextInjector::outcomeWord(outcome), text);
    m_target.reset();
    m_display.show(SessionState::done(DeliverySummary::rewrite(outcome, append)), committedShown);
}

void RewriteFlow::copy() {
    if (!m_panel.canAct())
        return;
    TextInjector::putOnClipboard(m_services.desktop.clipboard, m_panel.result());
    m_panel.setCopied(true);
    record(QStringLiteral("copied"), std::nullopt);
}

void RewriteFlow::discard() {
    if (m_view.state.session().isRecording() && m_panel.phase().kind == RewritePhase::Kind::listening)
        m_commands.cancel();
    ++m_round;
    m_panel.close();
    m_target.reset();
}

void RewriteFlow::iterate() {
    if (m_view.state.session().isRecording() && m_panel.phase().kind == RewritePhase::Kind::listening)
        m_commands.finish();
    else
        m_commands.startAsk();
}

void RewriteFlow::retarget(const QString& language) {
    if (!m_panel.isVisible() || roundRunning(m_panel.phase()) || m_view.state.session().isRecording())
        return;
    m_panel.beginRound(QStringLiteral("→ ") + language, language);
    const QString original = m_panel.original();
    spawn([this, original,
           language](CancellationToken) { return runRound(original, QStringLiteral("翻译成") + language, language); },
          m_owner);
}

void RewriteFlow::record(const QString& outcome, const std::optional<QString>& delivered) {
    const int version = m_panel.version();
    if (m_recordedVersion == version && outcome != QLatin1String("pasted"))
        return;
    m_recordedVersion = version;
    keepInHistory(m_history, historyRow(m_services.clock, m_target,
                                        {.mode = QStringLiteral("ask"),
                                         .draft = m_panel.trail().join(QStringLiteral(" → ")),
                                         .delivered = delivered.value_or(m_panel.result()),
                                         .duration = m_seconds,
                                         .outcome = outcome,
                                         .polishSource = m_source,
                                         .original = m_panel.original()}));
}

void RewriteFlow::copyLastOriginal() {
    if (!m_lastOriginal || m_lastOriginal->isEmpty())
        return;
    // A running session owns the clipboard and the capsule.
    if (m_view.state.session().isBusy()) {
        qCInfo(Log::app()) << "会话进行中，不复制改写前的原文";
        return;
    }
    TextInjector::putOnClipboard(m_services.desktop.clipboard, *m_lastOriginal);
    m_display.show(SessionState::done(DeliverySummary::rewriteOriginalCopied()), originalCopiedShown);
}

} // namespace zelk
