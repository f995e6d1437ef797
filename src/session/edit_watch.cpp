// The edit-learning watch of DictationController: after a paste, re-read the
// target field for a while and learn the correction the user made by hand.

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/dictation_controller.h"

namespace zelk {

namespace {

constexpr Duration firstReadDelay = secondsF(0.6);
constexpr Duration pollPeriod = secondsF(0.8);
constexpr Duration watchLimit = seconds(30);
constexpr Duration settledAfter = secondsF(1.2);
constexpr qsizetype longestField = 500;
constexpr int observeThreshold = 1;
constexpr Duration memoryNoticeShown = secondsF(3.2);

void logWatch(const QString& line) { qCInfo(Log::app()).noquote() << line; }

} // namespace

void DictationController::startEditWatch(const QString& inserted, const std::optional<TargetSnapshot>& target) {
    m_editWatchTask.cancel();
    m_pendingLearned.reset();
    if (Settings::learnWords() == Settings::LearnWords::off) {
        logWatch(QStringLiteral("学词监视：未启动（设置已关闭学词）"));
        return;
    }
    if (!target) {
        logWatch(QStringLiteral("学词监视：未启动（没有目标输入框快照）"));
        return;
    }
    logWatch(QStringLiteral("学词监视：开始 app=%1 插入 %2 字").arg(target->appName).arg(text::graphemeCount(inserted)));
    m_editWatchTask =
        spawn([this, inserted, target = *target](CancellationToken token) { return editWatch(inserted, target, token); },
              m_lifetime.token());
}

Task<void> DictationController::editWatch(QString inserted, TargetSnapshot target, CancellationToken token) {
    const CancellationToken alive = m_lifetime.token();
    Clock& clock = m_clock;
    {
        Task<bool> sleeping = clock.sleep(firstReadDelay, token);
        co_await std::move(sleeping);
    }
    if (alive.isCancelled() || token.isCancelled()) {
        logWatch(QStringLiteral("学词监视：退出（首次读取前被新会话取消）"));
        co_return;
    }
    const std::optional<QString> before = target.focusedFieldText();
    if (!before) {
        logWatch(QStringLiteral("学词监视：退出（首次读取输入框为 nil：焦点已离开/密码框/AX 读不到）"));
        co_return;
    }
    const qsizetype at = before->lastIndexOf(inserted);
    if (at < 0) {
        logWatch(QStringLiteral("学词监视：退出（输入框里找不到刚插入的文字，长度 %1）").arg(text::graphemeCount(*before)));
        co_return;
    }
    const QString prefix = before->left(at);
    const Duration deadline = clock.now() + watchLimit;
    QString last = *before;
    Duration lastChange = clock.now();
    std::optional<EditLearner::Suggestion> candidate;
    QString reason;

    while (true) {
        {
            Task<bool> sleeping = clock.sleep(pollPeriod, token);
            co_await std::move(sleeping);
        }
        if (alive.isCancelled() || token.isCancelled()) {
            reason = QStringLiteral("被新会话取消");
            break;
        }
        const std::optional<QString> current = target.focusedFieldText();
        if (!current) {
            reason = QStringLiteral("轮询中读到 nil（焦点离开/读不到）");
            break;
        }
        if (!current->startsWith(prefix)) {
            reason = QStringLiteral("前缀变化（已发送/清空）");
            break;
        }
        if (*current == last) {
            if (candidate && clock.now() - lastChange >= settledAfter) {
                reason = QStringLiteral("改动已稳定");
                break;
            }
            if (clock.now() > deadline) {
                reason = QStringLiteral("超时 30 秒");
                break;
            }
            continue;
        }
        lastChange = clock.now();
        std::optional<EditLearner::Suggestion> s;
        if (!current->isEmpty() && text::graphemeCount(*current) <= longestField) {
            if (const auto segment = EditLearner::changedSegment(inserted, *before, *current)) {
                s = EditLearner::hanLexiconFix(*segment);
                if (!s) {
                    const auto [oldText, newText] = EditLearner::grow(*segment);
                    s = EditLearner::classify(oldText, newText);
                }
            }
        }
        if (s) {
            candidate = s;
            m_pendingLearned = s;
            logWatch(QStringLiteral("学词监视：识别到改动「%1」→「%2」trial=%3")
                         .arg(s->wrong, s->right, s->trial ? QStringLiteral("true") : QStringLiteral("false")));
        } else {
            logWatch(QStringLiteral("学词监视：内容变了但 extract 返回 nil（不像专名/同音修正，或单字/有意改动）"));
        }
        last = *current;
        if (clock.now() > deadline) {
            reason = QStringLiteral("超时 30 秒");
            break;
        }
    }
    logWatch(QStringLiteral("学词监视：结束（%1）learned=%2")
                 .arg(reason, candidate ? QStringLiteral("true") : QStringLiteral("false")));
    if (alive.isCancelled() || token.isCancelled() || !candidate)
        co_return;
    m_pendingLearned.reset();
    learn(*candidate, false);
}

void DictationController::flushPendingLearn() {
    m_editWatchTask.cancel();
    m_editWatchTask = {};
    if (!m_pendingLearned)
        return;
    const EditLearner::Suggestion s = *std::exchange(m_pendingLearned, std::nullopt);
    logWatch(QStringLiteral("学词监视：新会话开始前 flush 入库"));
    learn(s, true);
}

void DictationController::learn(const EditLearner::Suggestion& s, bool silent) {
    const QStringList terms = m_dictionary.terms();
    const bool known =
        std::any_of(terms.begin(), terms.end(), [&](const QString& t) { return t.compare(s.entry, Qt::CaseInsensitive) == 0; });
    if (known || PersonalDictionary::corrections(s.wrong, terms, false) == s.right) {
        logWatch(QStringLiteral("学词：词典已能纠，跳过"));
        return;
    }
    if (Settings::learnWords() != Settings::LearnWords::automatic) {
        logWatch(QStringLiteral("学词：学词模式非自动，跳过"));
        return;
    }
    const auto result = m_suggestions.observe(s, observeThreshold);
    logWatch(QStringLiteral("学词：observe 结果 %1").arg(WordSuggestionStore::observeResultName(result)));

    const CancellationToken alive = m_lifetime.token();
    AppState::UndoAction undo;
    const QString entry = s.entry;
    switch (result) {
    case WordSuggestionStore::ObserveResult::counted:
    case WordSuggestionStore::ObserveResult::ignored: return;
    case WordSuggestionStore::ObserveResult::learned:
        m_dictionary.add(entry);
        reloadHotwordsLater();
        undo = [this, alive, entry] {
            if (alive.isCancelled())
                return;
            m_suggestions.forget(entry);
            m_dictionary.remove(entry);
            reloadHotwordsLater();
            logWatch(QStringLiteral("学词：用户撤销"));
        };
        break;
    case WordSuggestionStore::ObserveResult::trial:
        undo = [this, alive, entry] {
            if (alive.isCancelled())
                return;
            m_suggestions.undoTrial({entry});
            logWatch(QStringLiteral("学词：用户撤销试用规则"));
        };
        break;
    }

    const SessionState& session = m_state.session();
    if (!silent && (session.isIdle() || session.isDone())) {
        m_state.setSession(
            SessionState::done(Settings::localized(QStringLiteral("已进入记忆：「") + s.right + QStringLiteral("」"),
                                                   QStringLiteral("Remembered “") + s.right + QStringLiteral("”"))));
        m_state.setUndoAction(undo);
        m_capsule.show();
        m_hideTask.cancel();
        replaceHideTask(memoryNoticeShown);
    } else {
        m_queuedMemoryNote = Settings::localized(QStringLiteral("已进入记忆"), QStringLiteral("Remembered"));
    }
}

void DictationController::acceptSuggestion(const QString& from) {
    if (const auto item = m_suggestions.take(from)) {
        m_dictionary.add(item->entry);
        reloadHotwordsLater();
    }
}

} // namespace zelk
