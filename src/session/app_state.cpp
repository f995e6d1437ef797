#include "session/app_state.h"

#include "core/texts/refine.h"

namespace zelk {

QString rawValue(RefineStage stage) {
    switch (stage) {
    case RefineStage::transcribing: return QStringLiteral("识别中");
    case RefineStage::polishing: return QStringLiteral("整理中");
    case RefineStage::writing: return QStringLiteral("写入中");
    }
    return {};
}

QString label(RefineStage stage) {
    switch (stage) {
    case RefineStage::transcribing: return uiText(txt::refine::transcribing);
    case RefineStage::polishing: return uiText(txt::refine::polishing);
    case RefineStage::writing: return uiText(txt::refine::writing);
    }
    return {};
}

std::optional<RefineStage> refineStageFromRaw(const QString& raw) {
    for (auto stage : {RefineStage::transcribing, RefineStage::polishing, RefineStage::writing})
        if (rawValue(stage) == raw)
            return stage;
    return std::nullopt;
}

AppState::AppState(QObject* parent) : QObject(parent) {}

QString AppState::phase() const {
    struct Name {
        QString operator()(const SessionState::Idle&) const { return QStringLiteral("idle"); }
        QString operator()(const SessionState::Recording&) const { return QStringLiteral("recording"); }
        QString operator()(const SessionState::Refining&) const { return QStringLiteral("refining"); }
        QString operator()(const SessionState::Done&) const { return QStringLiteral("done"); }
        QString operator()(const SessionState::Error&) const { return QStringLiteral("error"); }
    };
    return std::visit(Name{}, m_session.value);
}

QDateTime AppState::recordingStartedAt() const {
    const auto* recording = m_session.as<SessionState::Recording>();
    return recording ? recording->startedAt : QDateTime();
}

QString AppState::refineStageText() const {
    const auto* refining = m_session.as<SessionState::Refining>();
    return refining ? label(refining->stage) : QString();
}

QString AppState::sessionText() const {
    if (const auto* done = m_session.as<SessionState::Done>())
        return done->summary;
    if (const auto* error = m_session.as<SessionState::Error>())
        return error->message;
    return {};
}

namespace {
template <typename T, typename Signal>
void assign(AppState* self, T& field, T value, Signal signal) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}
} // namespace

void AppState::setSession(SessionState session) { assign(this, m_session, std::move(session), &AppState::sessionChanged); }
void AppState::setCaption(CaptionText caption) { assign(this, m_caption, std::move(caption), &AppState::captionChanged); }
void AppState::setAudioLevel(float level) { assign(this, m_audioLevel, level, &AppState::audioLevelChanged); }
void AppState::setMicWarning(bool warning) { assign(this, m_micWarning, warning, &AppState::micWarningChanged); }
void AppState::setMicNotice(std::optional<QString> notice) {
    assign(this, m_micNotice, std::move(notice), &AppState::micNoticeChanged);
}
void AppState::setMicReady(bool ready) { assign(this, m_micReady, ready, &AppState::micReadyChanged); }
void AppState::setFinalText(QString text) { assign(this, m_finalText, std::move(text), &AppState::finalTextChanged); }

void AppState::setUndoAction(UndoAction action) {
    m_undoAction = std::move(action);
    Q_EMIT undoActionChanged();
}

void AppState::undo() {
    // A copy: the action may replace itself through setUndoAction.
    if (auto action = m_undoAction)
        action();
}

void AppState::reset() {
    setSession(SessionState::idle());
    setCaption({});
    setAudioLevel(0);
    setMicWarning(false);
    setMicNotice(std::nullopt);
    setMicReady(false);
    setFinalText({});
    setUndoAction({});
}

} // namespace zelk
