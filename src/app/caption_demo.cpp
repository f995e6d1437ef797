#include "app/caption_demo.h"

#include "session/app_state.h"

#include "core/texts/demo.h"
#include "core/texts/receipt.h"
#include "core/ui_text.h"

namespace zelk {

const QString& CaptionDemo::partC() {
    static const QString text = QStringLiteral("今天下午三点跟设计师过一遍新版胶囊的交互稿，重点是实时字幕的排版，") +
                                QStringLiteral("呃，还有滚动的节奏，");
    return text;
}

const QString& CaptionDemo::draft() {
    static const QString text = partC() + QStringLiteral("完了把结论发到群里。");
    return text;
}

const QString& CaptionDemo::finalText() {
    static const QString text =
        QStringLiteral("今天 15:00 与设计师评审新版胶囊交互稿：重点确认实时字幕排版与滚动节奏，会后将结论同步到群。");
    return text;
}

const std::vector<std::pair<QString, QString>>& CaptionDemo::events() {
    static const std::vector<std::pair<QString, QString>> script = [] {
        const QString a = QStringLiteral("今天下午三点跟设计师过一遍新版胶囊的交互稿，");
        const QString b = a + QStringLiteral("重点是实时字幕的排版，");
        const QString t = QStringLiteral("今天下午三点");
        return std::vector<std::pair<QString, QString>>{
            {"", QStringLiteral("今天")},
            {"", QStringLiteral("今天下午")},
            {t, ""},
            {t, QStringLiteral("跟设计")},
            {t, QStringLiteral("跟设计师开")},
            {a.chopped(1), ""},
            {a, QStringLiteral("重点是实时")},
            {a, QStringLiteral("重点是实时字幕的排")},
            {b.chopped(1), ""},
            {b, QStringLiteral("呃还有滚动")},
            {b, QStringLiteral("呃，还有滚动的节奏")},
            {partC().chopped(1), ""},
            {partC(), QStringLiteral("完了把结论")},
            {partC(), QStringLiteral("完了把结论发到群里")},
            {draft(), ""},
        };
    }();
    return script;
}

CaptionDemo::CaptionDemo(AppState& state, Clock& clock) : m_state(state), m_clock(clock) {}

void CaptionDemo::run(std::function<void()> onShow, std::function<void()> onFinish) {
    m_task.cancel();
    m_task = spawn([this, onShow = std::move(onShow), onFinish = std::move(onFinish)](
                       CancellationToken token) { return play(onShow, onFinish, token, m_lifetime.token()); },
                   m_lifetime.token());
}

// `owner` ends with this object: checked after every wait, since the demo
// otherwise goes on after a cancellation by design.
Task<void> CaptionDemo::play(std::function<void()> onShow, std::function<void()> onFinish, CancellationToken token,
                             CancellationToken owner) {
    m_state.reset();
    m_state.setSession(SessionState::recording(m_clock.wallNow()));
    if (onShow)
        onShow();
    std::uniform_real_distribution<float> level(0.3f, std::nextafter(1.0f, 2.0f));
    for (const auto& [committed, pending] : events()) {
        if (token.isCancelled())
            co_return;
        co_await m_clock.sleep(captionStep, token);
        if (owner.isCancelled())
            co_return;
        m_state.setCaption({committed, pending});
        m_state.setAudioLevel(level(m_random));
    }
    m_state.setAudioLevel(0);
    for (auto stage : {RefineStage::transcribing, RefineStage::polishing, RefineStage::writing}) {
        if (token.isCancelled())
            co_return;
        m_state.setSession(SessionState::refining(stage));
        co_await m_clock.sleep(stageStep, token);
        if (owner.isCancelled())
            co_return;
    }
    // No cancellation check from here on: a hide during the last steps still ends with a reset.
    m_state.setCaption({finalText(), ""});
    m_state.setFinalText(finalText());
    co_await m_clock.sleep(finalShown, token);
    if (owner.isCancelled())
        co_return;
    m_state.setSession(
        SessionState::done(uiText(txt::receipt::inserted{.app = uiText(txt::demo::appName), .count = int(finalText().size())})));
    co_await m_clock.sleep(receiptShown, token);
    if (owner.isCancelled())
        co_return;
    m_state.reset();
    if (onFinish)
        onFinish();
}

} // namespace zelk
