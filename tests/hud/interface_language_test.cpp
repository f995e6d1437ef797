#include "core/settings.h"
#include "hud/capsule_geometry.h"
#include "hud/capsule_hub.h"
#include "hud/capsule_view_model.h"
#include "hud/rewrite_panel_model.h"
#include "session/app_state.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QVariantMap>

#include <functional>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

bool hasHan(const QString& text) {
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}]"));
    return han.match(text).hasMatch();
}

void collect(const QVariant& value, QStringList& out) {
    switch (value.metaType().id()) {
    case QMetaType::QString: out << value.toString(); break;
    case QMetaType::QStringList: out << value.toStringList(); break;
    case QMetaType::QVariantList:
        for (const auto& v : value.toList())
            collect(v, out);
        break;
    case QMetaType::QVariantMap:
        for (const auto& v : value.toMap())
            collect(v, out);
        break;
    default: break;
    }
}

// Every text a view can read from `object`'s properties, "name: text", leaving
// out the properties that hold the user's own words.
QStringList shownTexts(const QObject& object, const QSet<QByteArray>& userOwn) {
    QStringList out;
    const QMetaObject* meta = object.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (userOwn.contains(property.name()))
            continue;
        QStringList texts;
        collect(property.read(&object), texts);
        for (const auto& text : texts)
            out << QString::fromLatin1(property.name()) + QStringLiteral(": ") + text;
    }
    return out;
}

void useLanguage(bool chinese) {
    const QString tag = chinese ? QStringLiteral("zh-Hans") : QStringLiteral("en-US");
    Settings::setPreferredLanguagesProvider([tag] { return QStringList{tag}; });
}

// Public: the state table below drives it.
class Walk : public testing::Test {
public:
    void TearDown() override {
        hub.collapse();
        panel.stopReveal();
        QCoreApplication::processEvents(); // cancelled virtual-clock waits end through the event loop
    }

    QStringList capsuleTexts() {
        view.refresh();
        return shownTexts(view, {"customPrompt", "customTonePrompt"}) +
               shownTexts(state, {"captionCommitted", "captionPending", "finalText", "sessionText"});
    }
    QStringList panelTexts() {
        // The original, the instructions and the result are the user's; language names are written in their own language.
        return shownTexts(panel, {"original", "trail", "visibleTrail", "result", "shownText", "translateMenu"});
    }

    test::TestHome home;
    VirtualClock clock;
    AppState state;
    CapsuleGeometry geometry;
    CapsuleHub hub{clock};
    CapsuleViewModel view{state, geometry, hub, clock};
    RewritePanelModel panel{clock};
};

// Every state the capsule, its petal panels and the rewrite panel can be in,
// each with one text that must be Chinese in Chinese.
struct State {
    const char* name;
    std::function<void(Walk&)> enter;
    std::function<QString(Walk&)> telling;
};

const QList<State>& states() {
    static const QList<State> all{
        {"idle", [](Walk&) {}, [](Walk& w) { return w.view.texts().value(QStringLiteral("ready")).toString(); }},
        {"getting_the_mic_ready", [](Walk& w) { w.state.setSession(SessionState::recording(w.clock.wallNow())); },
         [](Walk& w) { return w.view.placeholder(); }},
        {"listening",
         [](Walk& w) {
             w.state.setSession(SessionState::recording(w.clock.wallNow()));
             w.state.setMicReady(true);
         },
         [](Walk& w) { return w.view.placeholder(); }},
        {"no_sound",
         [](Walk& w) {
             w.state.setSession(SessionState::recording(w.clock.wallNow()));
             w.state.setMicWarning(true);
         },
         [](Walk& w) { return w.view.placeholder(); }},
        {"rewrite_instruction",
         [](Walk& w) {
             w.hub.currentMode = [] { return PolishMode::ask; };
             w.state.setSession(SessionState::recording(w.clock.wallNow()));
             w.state.setMicReady(true);
         },
         [](Walk& w) { return w.view.badgeText() + w.view.placeholder(); }},
        {"custom_mode_and_tone_panels",
         [](Walk& w) {
             w.hub.currentMode = [] { return PolishMode::custom; };
             w.home.preferences().setValue(Settings::Key::toneLevel, rawValue(ToneLevel::custom));
         },
         [](Walk& w) { return w.view.texts().value(QStringLiteral("customToneCaption")).toString(); }},
        {"shortcuts_panel", [](Walk&) {}, [](Walk& w) { return w.view.slotLabels().join(u' '); }},
        {"transcribing", [](Walk& w) { w.state.setSession(SessionState::refining(RefineStage::transcribing)); },
         [](Walk& w) { return w.state.refineStageText(); }},
        {"polishing", [](Walk& w) { w.state.setSession(SessionState::refining(RefineStage::polishing)); },
         [](Walk& w) { return w.state.refineStageText(); }},
        {"writing", [](Walk& w) { w.state.setSession(SessionState::refining(RefineStage::writing)); },
         [](Walk& w) { return w.state.refineStageText(); }},
        {"undo_after_a_receipt", [](Walk&) {}, [](Walk& w) { return w.view.undoLabel(); }},
        {"rewrite_thinking", [](Walk& w) { w.panel.open(QStringLiteral("原文"), QStringLiteral("改正式一点"), std::nullopt); },
         [](Walk& w) { return w.panel.pulsingText(); }},
        {"rewrite_new_round",
         [](Walk& w) {
             w.panel.open(QStringLiteral("原文"), QStringLiteral("改正式一点"), std::nullopt);
             w.panel.deliver(QStringLiteral("结果"));
             w.panel.beginRound(QStringLiteral("再短一点"), std::nullopt);
         },
         [](Walk& w) { return w.panel.pulsingText(); }},
        {"rewrite_streaming",
         [](Walk& w) {
             w.panel.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
             w.panel.deliver(QStringLiteral("很长的结果文字"));
         },
         [](Walk& w) { return w.panel.statusText(); }},
        {"rewrite_done",
         [](Walk& w) {
             w.panel.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
             w.panel.deliver(QStringLiteral("结果"));
             w.clock.advance(seconds(1));
         },
         [](Walk& w) { return w.panel.statusText() + w.panel.replaceLabel(); }},
        {"rewrite_copied",
         [](Walk& w) {
             w.panel.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
             w.panel.deliver(QStringLiteral("结果"));
             w.clock.advance(seconds(1));
             w.panel.setCopied(true);
         },
         [](Walk& w) { return w.panel.statusText() + w.panel.copyLabel(); }},
        {"rewrite_listening",
         [](Walk& w) {
             w.panel.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
             w.panel.setListening(true);
         },
         [](Walk& w) { return w.panel.statusText() + w.panel.micLabel(); }},
        {"rewrite_no_instruction",
         [](Walk& w) {
             w.panel.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
             w.panel.setListening(true);
             w.panel.setListening(false);
         },
         [](Walk& w) { return w.panel.statusText(); }},
    };
    return all;
}

class WalkStates : public Walk, public testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(WalkStates, EnglishShowsNoChineseAndChineseShowsTheChineseForms) {
    const auto& [index, chinese] = GetParam();
    const State& s = states()[index];
    useLanguage(chinese);
    s.enter(*this);
    const QString telling = s.telling(*this);
    ASSERT_FALSE(telling.isEmpty());
    if (chinese) {
        EXPECT_TRUE(hasHan(telling)) << telling.toStdString();
        return;
    }
    // A panel that never opened is not on screen (it takes the language when it opens).
    const QStringList shown = panel.trail().isEmpty() ? capsuleTexts() : capsuleTexts() + panelTexts();
    for (const auto& text : shown)
        EXPECT_FALSE(hasHan(text)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(States, WalkStates, testing::Combine(testing::Range(0, int(states().size())), testing::Bool()),
                         [](const auto& info) {
                             return std::string(states()[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_zh" : "_en");
                         });

} // namespace
