#include "session/edit_watch.h"

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/texts/memory.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "session/app_state.h"
#include "session/session_display.h"

namespace zelk {

namespace {

constexpr int observeThreshold = 1;

void logWatch(const QString& line) { qCInfo(Log::app()).noquote() << line; }

} // namespace

EditWatch::EditWatch(AppState& state, SessionDisplay& display, PersonalDictionary& dictionary, WordSuggestionStore& suggestions,
                     Clock& clock, std::function<void()> reloadHotwords, CancellationToken owner)
    : m_state(state), m_display(display), m_dictionary(dictionary), m_suggestions(suggestions), m_clock(clock),
      m_reloadHotwords(std::move(reloadHotwords)), m_owner(std::move(owner)) {}

void EditWatch::start(const QString& inserted, const std::optional<TargetSnapshot>& target) {
    m_watch.cancel();
    m_pending.reset();
    if (Settings::learnWords() == Settings::LearnWords::off) {
        logWatch(QStringLiteral("学词监视：未启动（设置已关闭学词）"));
        return;
    }
    if (!target) {
        logWatch(QStringLiteral("学词监视：未启动（没有目标输入框快照）"));
        return;
    }
    logWatch(QStringLiteral("学词监视：开始 app=%1 插入 %2 字").arg(target->appName).arg(text::graphemeCount(inserted)));
    m_watch =
        spawn([this, inserted, target = *target](CancellationToken token) { return watch(inserted, target, token); }, m_owner);
}

Task<void> EditWatch::watch(QString inserted, TargetSnapshot target, CancellationToken token) {
    Clock& clock = m_clock;
    {
        Task<bool> sleeping = clock.sleep(firstReadDelay, token);
        co_await std::move(sleeping);
    }
    if (token.isCancelled()) {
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
        if (token.isCancelled()) {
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
            m_pending = s;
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
    if (token.isCancelled() || !candidate)
        co_return;
    m_pending.reset();
    learn(*candidate, false);
}

void EditWatch::flush() {
    m_watch.cancel();
    m_watch = {};
    if (!m_pending)
        return;
    const EditLearner::Suggestion s = *std::exchange(m_pending, std::nullopt);
    logWatch(QStringLiteral("学词监视：新会话开始前 flush 入库"));
    learn(s, true);
}

void EditWatch::learn(const EditLearner::Suggestion& s, bool silent) {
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

    const CancellationToken owner = m_owner;
    AppState::UndoAction undo;
    const QString entry = s.entry;
    switch (result) {
    case WordSuggestionStore::ObserveResult::counted:
    case WordSuggestionStore::ObserveResult::ignored: return;
    case WordSuggestionStore::ObserveResult::learned:
        m_dictionary.add(entry);
        m_reloadHotwords();
        undo = [this, owner, entry] {
            if (owner.isCancelled())
                return;
            m_suggestions.forget(entry);
            m_dictionary.remove(entry);
            m_reloadHotwords();
            logWatch(QStringLiteral("学词：用户撤销"));
        };
        break;
    case WordSuggestionStore::ObserveResult::trial:
        undo = [this, owner, entry] {
            if (owner.isCancelled())
                return;
            m_suggestions.undoTrial({entry});
            logWatch(QStringLiteral("学词：用户撤销试用规则"));
        };
        break;
    }

    const SessionState& session = m_state.session();
    if (!silent && (session.isIdle() || session.isDone())) {
        // The undo is in place before the notice shows, so the capsule is sized with its button.
        m_state.setUndoAction(undo);
        m_display.show(SessionState::done(uiText(txt::memory::remembered{.word = s.right})), noticeShown);
    } else {
        m_queuedNote = uiText(txt::memory::rememberedShort);
    }
}

void EditWatch::accept(const QString& from) {
    if (const auto item = m_suggestions.take(from)) {
        m_dictionary.add(item->entry);
        m_reloadHotwords();
    }
}

} // namespace zelk
