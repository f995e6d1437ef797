// The finishing pipeline of DictationController: from the stopped recording to
// the delivered text, its summary and its history row.

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "language/chinese_typography.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "platform/system_sounds.h"
#include "polish/cloud_polish_service.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/dictation_controller.h"
#include "session/finishing_stages.h"
#include "session/rewrite_panel.h"
#include "session/transcriber.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/text_injector.h"

#include <tuple>

namespace zelk {

namespace {

constexpr Duration finalWaitWithUndo = secondsF(4.0);
constexpr Duration finalWaitPlain = secondsF(2.2);
constexpr Duration pastedAgainShown = secondsF(1.6);

QString count(const QString& s) { return QString::number(text::graphemeCount(s)); }

// Where the user pastes a copied result by hand.
const QString pasteHint = QStringLiteral("· Ctrl+V 粘贴");

} // namespace

Task<void> DictationController::finishingPipeline(CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    if (m_feedTask.isValid()) {
        Task<void> draining = m_feedTask.finished();
        co_await std::move(draining);
        if (alive.isCancelled())
            co_return;
    }
    Task<QString> streaming = m_transcriber->finishStreaming();
    const QString draft = co_await std::move(streaming);
    if (alive.isCancelled())
        co_return;
    if (!draft.isEmpty())
        m_state.setCaption({draft, {}});
    Task<QString> finalPass = m_transcriber->finalTranscript(draft);
    const QString recognised = co_await std::move(finalPass);
    if (alive.isCancelled())
        co_return;
    const QString transcript = FinishingStages::correct(recognised, m_dictionary.terms(), Settings::builtinLexicon()).typeset;
    const double seconds = m_transcriber->sessionDuration();
    m_transcriber->endSession();
    // Abandoned (a new session or the hide command): nothing is delivered, shown or recorded.
    if (token.isCancelled())
        co_return;

    if (transcript.isEmpty()) {
        qCInfo(Log::app()).noquote() << QStringLiteral("识别完成：%1s，没有听到内容%2")
                                            .arg(QString::number(seconds, 'f', 1),
                                                 m_micLostThisSession ? QStringLiteral("（麦克风已断开）") : QString());
        m_rewritePanel->setListening(false);
        m_state.setSession(SessionState::error(
            m_micLostThisSession
                ? Settings::localized(QStringLiteral("麦克风已断开，没有录到内容——检查麦克风后重试"),
                                      QStringLiteral("Mic disconnected, nothing recorded — check your mic and retry"))
                : QStringLiteral("没有听到内容")));
        Task<void> waiting = finalWait(token);
        co_await std::move(waiting);
        co_return;
    }

    if (m_sessionIsAsk) {
        if (askRewrite) {
            Task<void> rewriting = askRewrite(transcript, seconds);
            co_await std::move(rewriting);
            if (alive.isCancelled())
                co_return;
        } else {
            qCCritical(Log::app()) << "改写流程未接入，指令被丢弃";
        }
        Task<void> waiting = finalWait(token);
        co_await std::move(waiting);
        co_return;
    }

    const auto kind = FinishingStages::classify(transcript);
    if (kind.math) {
        Task<void> calculating = deliverCalc(*kind.math, transcript, seconds);
        co_await std::move(calculating);
        if (alive.isCancelled())
            co_return;
        Task<void> waiting = finalWait(token);
        co_await std::move(waiting);
        co_return;
    }
    if (kind.note) {
        const auto& [noteKind, body] = *kind.note;
        m_notes.add(noteKind, body);
        m_state.setCaption({body, {}});
        m_state.setSession(SessionState::done(QStringLiteral("已记入速记（") +
                                              (noteKind == NoteKind::task ? QStringLiteral("任务") : QStringLiteral("笔记")) +
                                              QStringLiteral("）· ") + count(body) + QStringLiteral(" 字")));
        m_sounds.play(Sound::glass);
        Task<void> waiting = finalWait(token);
        co_await std::move(waiting);
        co_return;
    }

    // Ordinary dictation.
    QString corrected = transcript;
    QList<WordSuggestionStore::Item> applied;
    if (m_sessionMode != PolishMode::translate)
        std::tie(corrected, applied) = m_suggestions.applyTrial(transcript);
    m_state.setCaption({corrected, {}});

    const std::optional<QString> appName = m_target ? std::optional<QString>(m_target->appName) : std::nullopt;
    Task<PolishStep::Result> polishing = m_polish.polishIfNeeded(corrected, m_sessionMode, appName);
    const PolishStep::Result polished = co_await std::move(polishing);
    if (alive.isCancelled())
        co_return;

    const QString final = ChineseTypography::format(polished.text);
    m_state.setCaption({final, {}});
    m_state.setFinalText(final);
    m_state.setSession(SessionState::refining(RefineStage::writing));
    Task<TextInjector::Outcome> delivering = TextInjector::deliver(m_desktop, final, m_target);
    const TextInjector::Outcome outcome = co_await std::move(delivering);
    if (alive.isCancelled())
        co_return;

    QStringList notices;
    if (!applied.isEmpty())
        notices << Settings::localized(QStringLiteral("已按你的改法纠正"), QStringLiteral("Fixed the way you edited it"));
    if (polished.notice)
        notices << *polished.notice;
    if (m_micLostThisSession)
        notices << Settings::localized(QStringLiteral("麦克风中途断开"), QStringLiteral("mic disconnected"));
    if (m_queuedMemoryNote)
        notices << *std::exchange(m_queuedMemoryNote, std::nullopt);
    QString suffix;
    for (const QString& n : notices)
        suffix += QStringLiteral(" · ") + n;

    if (!applied.isEmpty()) {
        QStringList entries;
        for (const auto& item : applied)
            entries << item.entry;
        const CancellationToken alive = m_lifetime.token();
        m_state.setUndoAction([this, alive, entries] {
            if (alive.isCancelled())
                return;
            m_suggestions.undoTrial(entries);
            qCInfo(Log::app()).noquote() << QStringLiteral("试用规则已撤销：%1 条").arg(entries.size());
        });
    }

    if (const auto* copied = std::get_if<TextInjector::Copied>(&outcome)) {
        m_state.setSession(SessionState::done(QStringLiteral("已复制 ") + count(final) + QStringLiteral(" 字（") +
                                              copied->reason + QStringLiteral("）") + pasteHint + suffix));
    } else {
        const auto& pasted = std::get<TextInjector::Pasted>(outcome);
        m_state.setSession(SessionState::done(QStringLiteral("已写入 ") + pasted.appName + QStringLiteral(" · ") + count(final) +
                                              QStringLiteral(" 字") + suffix));
        startEditWatch(final, m_target);
    }

    m_sounds.play(Sound::glass);
    HistoryEntry entry;
    entry.createdAt = m_clock.wallNow();
    entry.mode = rawValue(m_sessionMode);
    entry.appName = appName.value_or(QString());
    entry.draft = corrected;
    entry.delivered = final;
    entry.duration = seconds;
    entry.outcome = TextInjector::outcomeWord(outcome);
    entry.polishSource = polished.source;
    recordHistory(entry);
    qCInfo(Log::app()).noquote()
        << QStringLiteral("识别完成：%1s → %2 字").arg(QString::number(seconds, 'f', 1), count(corrected));

    Task<void> waiting = finalWait(token);
    co_await std::move(waiting);
}

void DictationController::recordHistory(HistoryEntry entry) {
    if (Settings::saveHistory())
        m_history.add(entry);
    else
        m_history.setLastSession(entry);
}

Task<void> DictationController::finalWait(CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    const Duration wait = m_state.hasUndoAction() ? finalWaitWithUndo : finalWaitPlain;
    Task<bool> sleeping = m_clock.sleep(wait, token);
    co_await std::move(sleeping);
    if (alive.isCancelled() || token.isCancelled())
        co_return;
    m_state.reset();
    m_capsule.hide();
}

Task<void> DictationController::deliverCalc(SpokenMath::Route route, QString final, double seconds) {
    const CancellationToken alive = m_lifetime.token();
    QString delivered;
    QString source = QStringLiteral("原文");
    // The summary for a target label (an application's name, or "剪贴板").
    std::function<QString(const QString&)> summary;

    if (const auto* computed = std::get_if<SpokenMath::Computed>(&route)) {
        delivered = FinishingStages::computedText(*computed);
        const QString value = computed->result.value;
        summary = [value](const QString& l) { return QStringLiteral("已计算并写入 ") + l + QStringLiteral(" · = ") + value; };
    } else {
        std::optional<CloudPolishRequest> request;
        if (!Settings::cloudPolishUserDisabled()) {
            m_cloud.refreshIfStale(std::chrono::seconds(600));
            if (m_cloud.servingPlan() && !text::trimmedWhitespaceAndNewlines(final).isEmpty() && final.size() <= 4000) {
                request.emplace();
                request->text = final;
                request->mode = QStringLiteral("calc");
                request->model = QStringLiteral("auto");
            }
        }
        std::optional<QString> answer;
        if (request) {
            m_state.setCaption({final, {}});
            Task<std::optional<QString>> asking = m_polish.cloudPolish(request);
            answer = co_await std::move(asking);
            if (alive.isCancelled())
                co_return;
        }
        if (answer && !answer->isEmpty()) {
            delivered = *answer;
            source = QStringLiteral("云润色");
            summary = [](const QString& l) { return QStringLiteral("已计算（云兜底）并写入 ") + l; };
        } else {
            delivered = final;
            if (!request)
                summary = [](const QString& l) { return QStringLiteral("没听懂算式，已按原文写入 ") + l; };
            else
                summary = [](const QString& l) {
                    return Settings::localized(
                        QStringLiteral("Zelk 云服务暂不可用，已按原文写入 ") + l,
                        QStringLiteral("Zelk Cloud is unavailable right now — original text inserted into ") + l);
                };
        }
    }

    m_state.setCaption({delivered, {}});
    m_state.setFinalText(delivered);
    m_state.setSession(SessionState::refining(RefineStage::writing));
    Task<TextInjector::Outcome> delivering = TextInjector::deliver(m_desktop, delivered, m_target);
    const TextInjector::Outcome outcome = co_await std::move(delivering);
    if (alive.isCancelled())
        co_return;
    if (std::holds_alternative<TextInjector::Copied>(outcome))
        m_state.setSession(SessionState::done(summary(QStringLiteral("剪贴板")) + QStringLiteral(" ") + pasteHint));
    else
        m_state.setSession(SessionState::done(summary(std::get<TextInjector::Pasted>(outcome).appName)));

    m_sounds.play(Sound::glass);
    HistoryEntry entry;
    entry.createdAt = m_clock.wallNow();
    entry.mode = QStringLiteral("calc");
    entry.appName = m_target ? m_target->appName : QString();
    entry.draft = final;
    entry.delivered = delivered;
    entry.duration = seconds;
    entry.outcome = TextInjector::outcomeWord(outcome);
    entry.polishSource = source;
    recordHistory(entry);
}

void DictationController::pasteLastResult() {
    const auto& last = m_history.lastSession();
    if (!last || last->delivered.isEmpty()) {
        showError(QStringLiteral("还没有可粘贴的历史结果"), 3);
        return;
    }
    const QString delivered = last->delivered;
    const CancellationToken alive = m_lifetime.token();
    spawn(
        [this, alive, delivered](CancellationToken) -> Task<void> {
            auto snapshot = TargetSnapshot::capture(m_desktop);
            Task<TextInjector::Outcome> delivering = TextInjector::deliver(m_desktop, delivered, snapshot);
            const TextInjector::Outcome outcome = co_await std::move(delivering);
            if (alive.isCancelled())
                co_return;
            if (const auto* copied = std::get_if<TextInjector::Copied>(&outcome))
                m_state.setSession(
                    SessionState::done(QStringLiteral("已复制（") + copied->reason + QStringLiteral("）") + pasteHint));
            else
                m_state.setSession(SessionState::done(QStringLiteral("已写入 ") +
                                                      std::get<TextInjector::Pasted>(outcome).appName + QStringLiteral(" · ") +
                                                      count(delivered) + QStringLiteral(" 字")));
            m_capsule.show();
            m_sounds.play(Sound::glass);
            // The previous hide task is replaced, not cancelled.
            replaceHideTask(pastedAgainShown);
        },
        m_lifetime.token());
}

} // namespace zelk
