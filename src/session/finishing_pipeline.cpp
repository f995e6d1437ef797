#include "session/finishing_pipeline.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/texts/dictation.h"
#include "core/texts/receipt.h"
#include "core/texts/session.h"
#include "language/chinese_typography.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "polish/cloud_polish_service.h"
#include "polish/polish_step.h"
#include "session/current_session.h"
#include "session/delivery_summary.h"
#include "session/edit_watch.h"
#include "session/finishing_stages.h"
#include "session/history_row.h"
#include "session/recording.h"
#include "session/rewrite_flow.h"
#include "session/transcriber.h"
#include "system/text_injector.h"

#include <tuple>

namespace zelk {

namespace {

// Longest text a calculation sends to the cloud, in UTF-16 code units.
constexpr qsizetype maxCalculationText = 4000;

QString count(const QString& s) { return QString::number(text::graphemeCount(s)); }

} // namespace

FinishingPipeline::FinishingPipeline(Parts parts, SessionStores stores, SessionServices services)
    : m_parts(parts), m_stores(stores), m_services(services) {}

Task<Delivery> FinishingPipeline::run(CancellationToken token) {
    Task<void> draining = m_parts.recording.drained();
    co_await std::move(draining);
    if (token.isCancelled())
        co_return Delivery::abandonment();
    Task<QString> streaming = m_parts.transcriber.finishStreaming();
    const QString draft = co_await std::move(streaming);
    if (token.isCancelled())
        co_return Delivery::abandonment();
    if (!draft.isEmpty())
        m_parts.state.setCaption({draft, {}});
    Task<QString> finalPass = m_parts.transcriber.finalTranscript(draft);
    const QString recognised = co_await std::move(finalPass);
    if (token.isCancelled())
        co_return Delivery::abandonment();
    const QString transcript =
        FinishingStages::correct(recognised, m_stores.dictionary.terms(), Settings::builtinLexicon()).typeset;
    const double seconds = m_parts.transcriber.sessionDuration();
    m_parts.transcriber.endSession();

    if (transcript.isEmpty()) {
        const bool lost = m_parts.recording.microphoneLost();
        qCInfo(Log::app()).noquote() << QStringLiteral("识别完成：%1s，没有听到内容%2")
                                            .arg(QString::number(seconds, 'f', 1),
                                                 lost ? QStringLiteral("（麦克风已断开）") : QString());
        m_parts.rewrite.stopListening();
        co_return Delivery{
            .shown = SessionState::error(uiText(lost ? txt::session::micLostNothingRecorded : txt::dictation::nothingHeard))};
    }

    if (m_parts.session.isAsk) {
        Task<void> rewriting = m_parts.rewrite.receive(transcript, seconds);
        co_await std::move(rewriting);
        if (token.isCancelled())
            co_return Delivery::abandonment();
        co_return Delivery{};
    }

    const FinishingStages::Kind kind = FinishingStages::classify(transcript);
    if (kind.math) {
        Task<Delivery> calculating = calculation(*kind.math, transcript, seconds, token);
        co_return co_await std::move(calculating);
    }
    if (kind.note) {
        const auto& [noteKind, body] = *kind.note;
        m_parts.state.setCaption({body, {}});
        co_return Delivery{.shown = SessionState::done(DeliverySummary::note(noteKind, body)), .note = *kind.note};
    }
    Task<Delivery> dictating = dictation(transcript, seconds, token);
    co_return co_await std::move(dictating);
}

Task<Delivery> FinishingPipeline::dictation(QString transcript, double seconds, CancellationToken token) {
    const CurrentSession& session = m_parts.session;
    QString corrected = transcript;
    QList<WordSuggestionStore::Item> applied;
    if (session.mode != PolishMode::translate)
        std::tie(corrected, applied) = m_stores.suggestions.applyTrial(transcript);
    m_parts.state.setCaption({corrected, {}});

    const std::optional<QString> appName = session.target ? std::optional<QString>(session.target->appName) : std::nullopt;
    Task<PolishStep::Result> polishing = m_parts.polish.polishIfNeeded(corrected, session.mode, appName);
    const PolishStep::Result polished = co_await std::move(polishing);
    if (token.isCancelled())
        co_return Delivery::abandonment();

    const QString final = ChineseTypography::format(polished.text);
    m_parts.state.setCaption({final, {}});
    m_parts.state.setFinalText(final);
    m_parts.state.setSession(SessionState::refining(RefineStage::writing));
    Task<TextInjector::Outcome> delivering =
        TextInjector::deliver(m_services.desktop, TextInjector::spacedAtCaret(final, session.target), session.target);
    const TextInjector::Outcome outcome = co_await std::move(delivering);
    if (token.isCancelled())
        co_return Delivery::abandonment();

    QStringList notices;
    if (!applied.isEmpty())
        notices << uiText(txt::receipt::fixedAsEdited);
    if (polished.notice)
        notices << *polished.notice;
    if (m_parts.recording.microphoneLost())
        notices << uiText(txt::receipt::micDisconnected);
    if (auto memory = m_parts.editWatch.takeQueuedNote())
        notices << *memory;

    AppState::UndoAction undo;
    if (!applied.isEmpty()) {
        QStringList entries;
        for (const auto& item : applied)
            entries << item.entry;
        // The store outlives the controller, so the undo may run whenever the capsule offers it.
        undo = [&suggestions = m_stores.suggestions, entries] {
            suggestions.undoTrial(entries);
            qCInfo(Log::app()).noquote() << QStringLiteral("试用规则已撤销：%1 条").arg(entries.size());
        };
    }
    qCInfo(Log::app()).noquote()
        << QStringLiteral("识别完成：%1s → %2 字").arg(QString::number(seconds, 'f', 1), count(corrected));

    co_return Delivery{
        .shown = SessionState::done(DeliverySummary::dictation(outcome, final, notices)),
        .record = historyRow(m_services.clock, session.target,
                             {.mode = rawValue(session.mode),
                              .draft = corrected,
                              .delivered = final,
                              .duration = seconds,
                              .outcome = TextInjector::outcomeWord(outcome),
                              .polishSource = polished.source}),
        .pasted = std::holds_alternative<TextInjector::Pasted>(outcome) ? std::optional<QString>(final) : std::nullopt,
        .undo = std::move(undo),
    };
}

Task<Delivery> FinishingPipeline::calculation(SpokenMath::Route route, QString transcript, double seconds,
                                              CancellationToken token) {
    QString delivered;
    QString source = QStringLiteral("原文");
    // What was written where: an application's name, or the clipboard.
    std::function<QString(const QString&)> written;

    if (const auto* computed = std::get_if<SpokenMath::Computed>(&route)) {
        delivered = FinishingStages::computedText(*computed);
        const QString value = computed->result.value;
        written = [value](const QString& l) { return uiText(txt::receipt::calculated{.value = value, .where = l}); };
    } else {
        std::optional<CloudPolishRequest> request;
        if (!Settings::cloudPolishUserDisabled()) {
            m_services.cloud.refreshIfStale(std::chrono::seconds(600));
            if (m_services.cloud.servingPlan() && !text::trimmedWhitespaceAndNewlines(transcript).isEmpty() &&
                transcript.size() <= maxCalculationText) {
                request.emplace();
                request->text = transcript;
                request->mode = QStringLiteral("calc");
                request->model = QStringLiteral("auto");
            }
        }
        std::optional<QString> answer;
        if (request) {
            m_parts.state.setCaption({transcript, {}});
            Task<std::optional<QString>> asking = m_parts.polish.cloudPolish(request);
            answer = co_await std::move(asking);
            if (token.isCancelled())
                co_return Delivery::abandonment();
        }
        if (answer && !answer->isEmpty()) {
            delivered = *answer;
            source = QStringLiteral("云润色");
            written = [](const QString& l) { return uiText(txt::receipt::calculatedByCloud{.where = l}); };
        } else if (!request) {
            delivered = transcript;
            written = [](const QString& l) { return uiText(txt::receipt::calculationNotUnderstood{.where = l}); };
        } else {
            delivered = transcript;
            written = [](const QString& l) { return uiText(txt::receipt::calculationCloudUnavailable{.where = l}); };
        }
    }

    m_parts.state.setCaption({delivered, {}});
    m_parts.state.setFinalText(delivered);
    m_parts.state.setSession(SessionState::refining(RefineStage::writing));
    const auto& target = m_parts.session.target;
    Task<TextInjector::Outcome> delivering =
        TextInjector::deliver(m_services.desktop, TextInjector::spacedAtCaret(delivered, target), target);
    const TextInjector::Outcome outcome = co_await std::move(delivering);
    if (token.isCancelled())
        co_return Delivery::abandonment();
    co_return Delivery{
        .shown = SessionState::done(DeliverySummary::calculation(outcome, written)),
        .record = historyRow(m_services.clock, m_parts.session.target,
                             {.mode = QStringLiteral("calc"),
                              .draft = transcript,
                              .delivered = delivered,
                              .duration = seconds,
                              .outcome = TextInjector::outcomeWord(outcome),
                              .polishSource = source}),
    };
}

} // namespace zelk
