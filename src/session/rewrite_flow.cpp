// The voice rewrite of a selection, as DictationController runs it: each round
// of the cloud request, the panel's actions and the history record.

#include "core/settings.h"
#include "core/text.h"
#include "platform/system_sounds.h"
#include "polish/cloud_polish_service.h"
#include "polish/rewrite_intent.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/dictation_controller.h"
#include "session/rewrite_panel.h"
#include "storage/history_store.h"
#include "system/text_injector.h"

namespace zelk {

namespace {

constexpr Duration committedShown = secondsF(2.2);
constexpr Duration originalCopiedShown = secondsF(1.6);

bool busy(const RewritePhase& phase) {
    return phase.kind == RewritePhase::Kind::thinking || phase.kind == RewritePhase::Kind::streaming;
}

QString cloudUnavailable() {
    return Settings::localized(QStringLiteral("Zelk 云服务暂不可用，已保留原文"),
                               QStringLiteral("Zelk Cloud is unavailable right now — original text kept"));
}

void putOnClipboard(Clipboard& clipboard, const QString& text) {
    clipboard.clear();
    clipboard.setText(TextInjector::sanitize(text));
}

} // namespace

void DictationController::installRewriteFlow() {
    askRewrite = [this](QString instruction, double secs) { return deliverAskRewrite(std::move(instruction), secs); };
    m_rewritePanel->onReplace = [this] { commitRewrite(false); };
    m_rewritePanel->onAppend = [this] { commitRewrite(true); };
    m_rewritePanel->onCopy = [this] { copyRewrite(); };
    m_rewritePanel->onDiscard = [this] { discardRewrite(); };
    m_rewritePanel->onIterate = [this] { iterateRewrite(); };
    m_rewritePanel->onRetarget = [this](const QString& language) { retargetRewrite(language); };
}

Task<void> DictationController::deliverAskRewrite(QString instruction, double secs) {
    QString original;
    QString base;
    const bool iteration = m_rewritePanel->isVisible() && m_rewritePanel->phase().kind == RewritePhase::Kind::listening;
    if (iteration) {
        original = m_rewritePanel->original();
        m_rewriteSeconds += secs;
        base = m_rewritePanel->result().isEmpty() ? original : m_rewritePanel->result();
    } else {
        const QString selection =
            m_target ? text::trimmedWhitespaceAndNewlines(m_target->selectedText.value_or(QString())) : QString();
        if (selection.isEmpty()) {
            m_state.setSession(SessionState::error(QStringLiteral("选区已丢失，改写取消")));
            co_return;
        }
        m_rewriteTarget = m_target;
        m_rewriteSeconds = secs;
        m_rewriteRecordedVersion = -1;
        original = base = selection;
    }
    const std::optional<QString> lang = RewriteIntent::translateTarget(instruction);
    m_state.reset();
    m_capsule.hide();
    if (iteration)
        m_rewritePanel->beginRound(instruction, lang);
    else
        m_rewritePanel->open(original, instruction, lang);
    lastRewriteOriginal = original;
    if (onRewriteOriginalChanged)
        onRewriteOriginalChanged();
    co_await runRewriteRound(base, instruction, lang);
}

Task<void> DictationController::runRewriteRound(QString base, QString instruction, std::optional<QString> lang) {
    const CancellationToken alive = m_lifetime.token();
    // A discard or commit while the answer is on its way makes it stale.
    const quint64 round = ++m_rewriteRound;
    std::optional<CloudPolishRequest> request;
    if (lang) {
        if (!Settings::cloudPolishUserDisabled())
            m_cloud.refreshIfStale(seconds(600));
        request = m_polish.translationRequest(base, *lang);
    } else {
        request = m_polish.cloudPolishRequest(PolishMode::ask, base, instruction, std::nullopt);
    }
    if (!request) {
        m_rewritePanel->fail(m_cloud.servingPlan() ? PolishStep::rewriteTooLongNotice() : cloudUnavailable());
        co_return;
    }
    Task<std::optional<QString>> asking = m_cloud.polish(*request);
    const std::optional<QString> answer = co_await std::move(asking);
    if (alive.isCancelled() || round != m_rewriteRound)
        co_return;
    if (answer && !answer->isEmpty()) {
        m_rewriteSource = QStringLiteral("云润色");
        m_state.setFinalText(*answer);
        m_rewritePanel->deliver(*answer);
    } else {
        m_rewritePanel->fail(cloudUnavailable());
    }
}

void DictationController::commitRewrite(bool append) {
    if (!m_rewritePanel->canAct())
        return;
    QString text = m_rewritePanel->result();
    if (append) {
        const QString original = m_rewritePanel->original();
        text = original + (original.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) + text;
    }
    ++m_rewriteRound;
    m_rewritePanel->close();
    m_hideTask.cancel();
    spawn([this, text, append](CancellationToken) { return deliverRewriteCommit(text, append); }, m_lifetime.token());
}

Task<void> DictationController::deliverRewriteCommit(QString text, bool append) {
    const CancellationToken alive = m_lifetime.token();
    bool moved = false;
    if (m_rewriteTarget) {
        const auto front = m_desktop.workspace.frontmostApplication();
        if (front && front->pid == m_rewriteTarget->pid) {
            const auto fresh = TargetSnapshot::capture(m_desktop);
            const QString selection =
                fresh ? text::trimmedWhitespaceAndNewlines(fresh->selectedText.value_or(QString())) : QString();
            moved = !selection.isEmpty() && selection != m_rewritePanel->original();
        }
    }
    if (moved) {
        putOnClipboard(m_desktop.clipboard, m_rewritePanel->result());
        m_state.setSession(
            SessionState::done(Settings::localized(QStringLiteral("选区已变化，结果已复制 · Ctrl+V 粘贴"),
                                                   QStringLiteral("Selection changed — result copied, Ctrl+V to paste"))));
        m_capsule.show();
        m_sounds.play(Sound::glass);
        recordRewrite(QStringLiteral("copied"), text);
    } else {
        Task<TextInjector::Outcome> delivering = TextInjector::deliver(m_desktop, text, m_rewriteTarget);
        const TextInjector::Outcome outcome = co_await std::move(delivering);
        if (alive.isCancelled())
            co_return;
        if (const auto* copied = std::get_if<TextInjector::Copied>(&outcome)) {
            m_state.setSession(
                SessionState::done(QStringLiteral("已复制改写结果（") + copied->reason + QStringLiteral("）· Ctrl+V 粘贴")));
        } else if (append) {
            m_state.setSession(SessionState::done(Settings::localized(QStringLiteral("已追加到原文后 · Ctrl+Z 可撤销"),
                                                                      QStringLiteral("Appended · Ctrl+Z to undo"))));
        } else {
            m_state.setSession(SessionState::done(
                Settings::localized(QStringLiteral("已改写 · Ctrl+Z 可撤销"), QStringLiteral("Rewritten · Ctrl+Z to undo"))));
        }
        m_capsule.show();
        m_sounds.play(Sound::glass);
        recordRewrite(TextInjector::outcomeWord(outcome), text);
    }
    m_rewriteTarget.reset();
    replaceHideTask(committedShown);
}

void DictationController::copyRewrite() {
    if (!m_rewritePanel->canAct())
        return;
    putOnClipboard(m_desktop.clipboard, m_rewritePanel->result());
    m_rewritePanel->setCopied(true);
    recordRewrite(QStringLiteral("copied"), std::nullopt);
}

void DictationController::discardRewrite() {
    if (m_state.session().isRecording() && m_rewritePanel->phase().kind == RewritePhase::Kind::listening)
        cancel();
    ++m_rewriteRound;
    m_rewritePanel->close();
    m_rewriteTarget.reset();
}

void DictationController::iterateRewrite() {
    if (m_state.session().isRecording() && m_rewritePanel->phase().kind == RewritePhase::Kind::listening)
        finish();
    else
        start(true);
}

void DictationController::retargetRewrite(const QString& language) {
    if (!m_rewritePanel->isVisible() || busy(m_rewritePanel->phase()) || m_state.session().isRecording())
        return;
    m_rewritePanel->beginRound(QStringLiteral("→ ") + language, language);
    const QString original = m_rewritePanel->original();
    spawn([this, original,
           language](CancellationToken) { return runRewriteRound(original, QStringLiteral("翻译成") + language, language); },
          m_lifetime.token());
}

void DictationController::recordRewrite(const QString& outcome, const std::optional<QString>& delivered) {
    const int version = m_rewritePanel->version();
    if (m_rewriteRecordedVersion == version && outcome != QLatin1String("pasted"))
        return;
    m_rewriteRecordedVersion = version;
    HistoryEntry entry;
    entry.createdAt = m_clock.wallNow();
    entry.mode = QStringLiteral("ask");
    entry.appName = m_rewriteTarget ? m_rewriteTarget->appName : QString();
    entry.draft = m_rewritePanel->trail().join(QStringLiteral(" → "));
    entry.delivered = delivered.value_or(m_rewritePanel->result());
    entry.duration = m_rewriteSeconds;
    entry.outcome = outcome;
    entry.polishSource = m_rewriteSource;
    entry.original = m_rewritePanel->original();
    recordHistory(entry);
}

void DictationController::copyLastRewriteOriginal() {
    if (!lastRewriteOriginal || lastRewriteOriginal->isEmpty())
        return;
    putOnClipboard(m_desktop.clipboard, *lastRewriteOriginal);
    m_state.setSession(SessionState::done(Settings::localized(QStringLiteral("已复制改写前的原文 · Ctrl+V 粘贴"),
                                                              QStringLiteral("Original text copied — Ctrl+V to paste"))));
    m_capsule.show();
    m_hideTask.cancel();
    replaceHideTask(originalCopiedShown);
}

} // namespace zelk
