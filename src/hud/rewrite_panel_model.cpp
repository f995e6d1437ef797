#include "hud/rewrite_panel_model.h"

#include "core/settings.h"
#include "core/text.h"
#include "core/texts/rewrite.h"
#include "hud/icons.h"

#include <QVariantMap>

#include <algorithm>

namespace zelk {

using Kind = RewritePhase::Kind;

const QList<RewritePanelModel::Language>& RewritePanelModel::translateLanguages() {
    static const QList<Language> languages{
        {QStringLiteral("中文"), QStringLiteral("简体中文")},     {QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("日本語"), QStringLiteral("日本語")},     {QStringLiteral("한국어"), QStringLiteral("한국어")},
        {QStringLiteral("繁體中文"), QStringLiteral("繁體中文")}, {QStringLiteral("Français"), QStringLiteral("Français")},
        {QStringLiteral("Deutsch"), QStringLiteral("Deutsch")},   {QStringLiteral("Español"), QStringLiteral("Español")},
    };
    return languages;
}

RewritePanelModel::RewritePanelModel(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {
    m_zh = Settings::isChinese();
}

RewritePanelModel::~RewritePanelModel() { m_reveal.cancel(); }

// ---- operations ----

void RewritePanelModel::open(const QString& original, const QString& instruction, const std::optional<QString>& targetLanguage) {
    m_reveal.cancel();
    refreshLanguage();
    setOriginal(original);
    setTrail({instruction});
    setTargetLanguage(targetLanguage);
    setResult(QString());
    m_streamed = false;
    m_roundBase.clear();
    setShownCount(0);
    setVersion(0);
    changeCopied(false);
    setPhase({});
    settle();
}

void RewritePanelModel::beginRound(const QString& instruction, const std::optional<QString>& targetLanguage) {
    m_reveal.cancel();
    refreshLanguage();
    // The old result stays fully visible under the thinking line.
    setShownCount(resultLength());
    m_streamed = false;
    m_roundBase = m_result;
    QStringList trail = m_trail;
    trail.append(instruction);
    while (trail.size() > maxTrail)
        trail.removeFirst();
    setTrail(trail);
    setTargetLanguage(targetLanguage);
    changeCopied(false);
    setPhase({});
    settle();
}

void RewritePanelModel::stream(const QString& partial) {
    m_reveal.cancel();
    refreshLanguage();
    m_streamed = true;
    setResult(partial);
    setShownCount(resultLength());
    setPhase({Kind::streaming, {}});
    settle();
}

void RewritePanelModel::deliver(const QString& result) {
    m_reveal.cancel();
    refreshLanguage();
    // The final answer usually continues what was streamed: reveal only the rest.
    const bool continues = m_streamed && result.startsWith(m_result);
    const int shown = m_shownCount;
    m_streamed = false;
    setResult(result);
    setShownCount(continues ? shown : 0);
    setVersion(m_version + 1);
    setPhase({Kind::streaming, {}});
    settle();
    startReveal();
}

void RewritePanelModel::fail(const QString& message) {
    m_reveal.cancel();
    refreshLanguage();
    if (std::exchange(m_streamed, false))
        setResult(m_roundBase);
    setShownCount(resultLength());
    setPhase(RewritePhase::failed(message));
    settle();
}

void RewritePanelModel::setListening(bool on) {
    if (on) {
        m_reveal.cancel();
        refreshLanguage();
        setShownCount(resultLength());
        setPhase({Kind::listening, {}});
    } else if (m_phase.kind == Kind::listening) {
        refreshLanguage();
        setPhase(m_result.isEmpty() ? RewritePhase::failed(text(txt::rewrite::noInstruction)) : RewritePhase{Kind::done, {}});
    }
    settle();
}

void RewritePanelModel::stopReveal() { m_reveal.cancel(); }

void RewritePanelModel::startReveal() {
    const int total = resultLength();
    const int step = std::max(1, (total + revealTicks - 1) / revealTicks);
    m_reveal = spawn([this, total, step](CancellationToken token) { return revealLoop(total, step, token); }, m_lifetime.token());
}

Task<void> RewritePanelModel::revealLoop(int total, int step, CancellationToken token) {
    while (m_shownCount < total) {
        // A sleep cut short by cancellation is not an error: the check below ends the loop.
        Task<bool> sleeping = m_clock.sleep(revealTick, token);
        co_await std::move(sleeping);
        if (token.isCancelled())
            co_return;
        setShownCount(std::min(m_shownCount + step, total));
        settle();
    }
    setPhase({Kind::done, {}});
    settle();
}

// ---- keys and actions ----

bool RewritePanelModel::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    if (m_menuOpen)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (canAct())
            call(actions.replace);
        return true;
    case Qt::Key_Escape: call(actions.discard); return true;
    case Qt::Key_C:
        if (!modifiers.testFlag(Qt::ControlModifier))
            return false;
        if (canAct())
            call(actions.copy);
        return true;
    default: return false;
    }
}

void RewritePanelModel::setMenuOpen(bool open) {
    if (open == m_menuOpen)
        return;
    m_menuOpen = open;
    Q_EMIT menuOpenChanged();
}

void RewritePanelModel::call(const std::function<void()>& action) {
    if (action)
        action();
}

void RewritePanelModel::replace() { call(actions.replace); }
void RewritePanelModel::copy() { call(actions.copy); }
void RewritePanelModel::append() { call(actions.append); }
void RewritePanelModel::discard() { call(actions.discard); }
void RewritePanelModel::iterate() { call(actions.iterate); }

void RewritePanelModel::retarget(const QString& language) {
    if (actions.retarget)
        actions.retarget(language);
}

QString RewritePanelModel::iconUrl(const QString& symbolName) const { return zelk::iconUrl(symbolName); }

void RewritePanelModel::refreshLanguage() {
    const bool zh = Settings::isChinese();
    if (zh == m_zh)
        return;
    m_zh = zh;
    m_textsDirty = true;
    settle();
}

// ---- fields ----

void RewritePanelModel::setOriginal(const QString& original) {
    if (original == m_original)
        return;
    m_original = original;
    Q_EMIT originalChanged();
}

void RewritePanelModel::setTrail(const QStringList& trail) {
    if (trail == m_trail)
        return;
    m_trail = trail;
    Q_EMIT trailChanged();
}

void RewritePanelModel::setTargetLanguage(const std::optional<QString>& language) {
    if (language == m_targetLanguage)
        return;
    m_targetLanguage = language;
    m_textsDirty = true;
    Q_EMIT targetLanguageChanged();
}

void RewritePanelModel::setResult(const QString& result) {
    if (result == m_result)
        return;
    m_result = result;
    m_boundaries = text::graphemeBoundaries(result);
    m_textsDirty = m_shownTextDirty = true;
    Q_EMIT resultChanged();
}

void RewritePanelModel::setShownCount(int count) {
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    m_shownTextDirty = true;
    Q_EMIT shownCountChanged();
}

void RewritePanelModel::setPhase(const RewritePhase& phase) {
    if (phase == m_phase)
        return;
    m_phase = phase;
    m_textsDirty = true;
    Q_EMIT phaseChanged();
}

void RewritePanelModel::setVersion(int version) {
    if (version == m_version)
        return;
    m_version = version;
    m_textsDirty = true;
    Q_EMIT versionChanged();
}

void RewritePanelModel::setCopied(bool copied) {
    changeCopied(copied);
    settle();
}

void RewritePanelModel::changeCopied(bool copied) {
    if (copied == m_copied)
        return;
    m_copied = copied;
    m_textsDirty = true;
    Q_EMIT copiedChanged();
}

void RewritePanelModel::settle() {
    if (canAct() != m_canActBefore) {
        m_canActBefore = canAct();
        Q_EMIT canActChanged();
    }
    if (m_shownTextDirty) {
        m_shownTextDirty = false;
        Q_EMIT shownTextChanged();
    }
    if (m_textsDirty) {
        m_textsDirty = false;
        Q_EMIT textsChanged();
    }
}

// ---- what the view shows ----

QStringList RewritePanelModel::visibleTrail() const {
    return m_trail.mid(std::max<qsizetype>(0, m_trail.size() - visibleTrailCount));
}

QString RewritePanelModel::shownText() const {
    const qsizetype end = m_boundaries.value(std::clamp<qsizetype>(m_shownCount, 0, m_boundaries.size() - 1));
    return m_result.left(end);
}

QString RewritePanelModel::phaseName() const {
    switch (m_phase.kind) {
    case Kind::thinking: return QStringLiteral("thinking");
    case Kind::streaming: return QStringLiteral("streaming");
    case Kind::done: return QStringLiteral("done");
    case Kind::listening: return QStringLiteral("listening");
    case Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

bool RewritePanelModel::busy() const { return m_phase.kind == Kind::thinking || m_phase.kind == Kind::streaming; }

QString RewritePanelModel::headerIcon() const {
    return m_targetLanguage ? QStringLiteral("globe") : QStringLiteral("wand.and.stars");
}

QString RewritePanelModel::headerIconUrl() const { return accentIconUrl(headerIcon()); }

QString RewritePanelModel::translateLabel() const {
    return m_targetLanguage ? QStringLiteral("→ ") + *m_targetLanguage : text(txt::rewrite::translateTo);
}

bool RewritePanelModel::translateEnabled() const { return m_phase.kind == Kind::done || m_phase.kind == Kind::failed; }

QString RewritePanelModel::pulsingText() const {
    if (m_phase.kind != Kind::thinking)
        return {};
    return m_result.isEmpty() ? text(txt::rewrite::thinking) : text(txt::rewrite::applyingInstruction);
}

bool RewritePanelModel::showsOldResult() const { return m_phase.kind == Kind::thinking && !m_result.isEmpty(); }

bool RewritePanelModel::showsFailure() const { return m_phase.kind == Kind::failed && m_result.isEmpty(); }

QString RewritePanelModel::statusText() const {
    switch (m_phase.kind) {
    case Kind::thinking:
    case Kind::streaming: return text(txt::rewrite::generating);
    case Kind::done: return m_copied ? text(txt::rewrite::copiedStatus) : text(txt::rewrite::doneStatus);
    case Kind::listening: return text(txt::rewrite::listeningStatus);
    case Kind::failed: return m_phase.message;
    }
    return {};
}

QString RewritePanelModel::versionText() const { return m_version >= 1 ? QStringLiteral("v%1").arg(m_version) : QString(); }

QString RewritePanelModel::replaceLabel() const { return text(txt::rewrite::replace); }

QString RewritePanelModel::copyLabel() const { return m_copied ? text(txt::rewrite::copied) : text(txt::rewrite::copy); }

QString RewritePanelModel::appendLabel() const { return text(txt::rewrite::append); }
QString RewritePanelModel::discardLabel() const { return text(txt::rewrite::discard); }

QString RewritePanelModel::micLabel() const {
    return m_phase.kind == Kind::listening ? text(txt::rewrite::micDone) : text(txt::rewrite::micRefine);
}

QString RewritePanelModel::micIcon() const {
    return m_phase.kind == Kind::listening ? QStringLiteral("stop.fill") : QStringLiteral("mic.fill");
}

QVariantList RewritePanelModel::translateMenu() const {
    QVariantList rows;
    for (const Language& language : translateLanguages())
        rows << QVariantMap{{QStringLiteral("title"), language.title}, {QStringLiteral("value"), language.value}};
    return rows;
}

} // namespace zelk
