#include "hud/rewrite_panel_model.h"

#include "core/settings.h"
#include "core/text.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;
using Kind = RewritePhase::Kind;

namespace {

constexpr auto rowName = [](const auto& info) { return std::string(info.param.name); };

void useLanguage(const char* lang) {
    const QString tag = QString::fromLatin1(lang) == QLatin1String("zh") ? QStringLiteral("zh-Hans") : QStringLiteral("en-US");
    Settings::setPreferredLanguagesProvider([tag] { return QStringList{tag}; });
}

class PanelModel : public testing::Test {
protected:
    PanelModel() {
        useLanguage("zh");
        model.actions.replace = [this] { called << QStringLiteral("replace"); };
        model.actions.copy = [this] { called << QStringLiteral("copy"); };
        model.actions.append = [this] { called << QStringLiteral("append"); };
        model.actions.discard = [this] { called << QStringLiteral("discard"); };
        model.actions.iterate = [this] { called << QStringLiteral("iterate"); };
        model.actions.retarget = [this](const QString& l) { called << QStringLiteral("retarget ") + l; };
    }
    void TearDown() override {
        model.stopReveal();
        QCoreApplication::processEvents(); // cancelled virtual-clock waits end through the event loop
    }
    // Advances one tick at a time until the reveal ends; answers the ticks taken.
    int revealToEnd() {
        int ticks = 0;
        while (model.isRevealing() && ticks < 1000) {
            clock.advance(RewritePanelModel::revealTick);
            ++ticks;
        }
        return ticks;
    }
    void openAndDeliver(const QString& result) {
        model.open(QStringLiteral("原文"), QStringLiteral("改正式一点"), std::nullopt);
        model.deliver(result);
    }

    test::TestHome home;
    VirtualClock clock;
    RewritePanelModel model{clock};
    QStringList called;
};

// ---- typewriter ----

struct RevealCase {
    const char* name;
    int length;
    int step;
    int ticks;
};
void PrintTo(const RevealCase& c, std::ostream* os) { *os << c.name; }

class Reveal : public PanelModel, public testing::WithParamInterface<RevealCase> {};

TEST_P(Reveal, RevealsStepCharactersPerTickAndIsDoneAtTheLastTick) {
    const auto& c = GetParam();
    openAndDeliver(QString(c.length, QLatin1Char('a')));
    EXPECT_EQ(model.phase().kind, Kind::streaming);
    EXPECT_EQ(model.shownCount(), 0);
    EXPECT_FALSE(model.canAct());
    int ticks = 0;
    while (model.phase().kind == Kind::streaming && ticks < 1000) {
        clock.advance(RewritePanelModel::revealTick - milliseconds(1));
        const int before = model.shownCount();
        EXPECT_EQ(before, std::min(ticks * c.step, c.length)) << "a tick came early";
        clock.advance(milliseconds(1));
        ++ticks;
        EXPECT_EQ(model.shownCount(), std::min(ticks * c.step, c.length));
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(model.phase().kind, Kind::done);
    EXPECT_EQ(model.shownText(), model.result());
    EXPECT_TRUE(model.canAct());
}

INSTANTIATE_TEST_SUITE_P(Lengths, Reveal,
                         testing::Values(RevealCase{"one_character", 1, 1, 1}, RevealCase{"fifty_five", 55, 1, 55},
                                         RevealCase{"fifty_six_two_per_tick", 56, 2, 28},
                                         RevealCase{"one_hundred_ten", 110, 2, 55},
                                         RevealCase{"one_hundred_eleven_three_per_tick", 111, 3, 37}),
                         rowName);

struct ClusterCase {
    const char* name;
    QString text;
    int clusters;
};
void PrintTo(const ClusterCase& c, std::ostream* os) { *os << c.name; }

class RevealClusters : public PanelModel, public testing::WithParamInterface<ClusterCase> {};

TEST_P(RevealClusters, EachTickShowsWholeUserPerceivedCharacters) {
    const auto& c = GetParam();
    openAndDeliver(c.text);
    const auto boundaries = text::graphemeBoundaries(c.text);
    ASSERT_EQ(boundaries.size() - 1, c.clusters);
    for (int i = 1; i <= c.clusters; ++i) {
        clock.advance(RewritePanelModel::revealTick);
        EXPECT_EQ(model.shownCount(), i);
        EXPECT_EQ(model.shownText(), c.text.left(boundaries[i])) << "after tick " << i;
    }
    EXPECT_EQ(model.phase().kind, Kind::done);
}

INSTANTIATE_TEST_SUITE_P(Texts, RevealClusters,
                         testing::Values(ClusterCase{"family_emoji_and_skin_tone", QStringLiteral("👩‍👩‍👧👍🏽ok"),
                                                     4},
                                         ClusterCase{"flags", QStringLiteral("🇨🇳🇯🇵"), 2},
                                         ClusterCase{"combining_marks", QStringLiteral("e\u0301a\u0308\u0323z"), 3},
                                         ClusterCase{"cjk_and_supplementary_ideograph", QStringLiteral("中文𠀋字"), 4},
                                         ClusterCase{"crlf_is_one", QStringLiteral("a\r\nb"), 3}),
                         rowName);

TEST_F(PanelModel, ANewResultDuringARevealStartsOverAndTheOldRevealNeverTouchesIt) {
    openAndDeliver(QString(110, QLatin1Char('x')));
    for (int i = 0; i < 10; ++i)
        clock.advance(RewritePanelModel::revealTick);
    ASSERT_EQ(model.shownCount(), 20);
    model.deliver(QStringLiteral("短句"));
    EXPECT_EQ(model.version(), 2);
    EXPECT_EQ(model.shownCount(), 0);
    EXPECT_EQ(model.phase().kind, Kind::streaming);
    EXPECT_EQ(revealToEnd(), 2);
    EXPECT_EQ(model.shownText(), QStringLiteral("短句"));
    EXPECT_EQ(model.phase().kind, Kind::done);
}

TEST_F(PanelModel, AnEmptyResultIsDoneAtOnceAndCannotBeActedOn) {
    openAndDeliver(QString());
    EXPECT_EQ(model.phase().kind, Kind::done);
    EXPECT_EQ(model.version(), 1);
    EXPECT_FALSE(model.isRevealing());
    EXPECT_FALSE(model.canAct());
    EXPECT_TRUE(model.handleKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(called.isEmpty());
}

TEST_F(PanelModel, ANewRoundDuringARevealShowsTheOldResultInFullUnderTheThinkingLine) {
    openAndDeliver(QStringLiteral("Dear team, the meeting moves to Friday."));
    clock.advance(RewritePanelModel::revealTick);
    model.beginRound(QStringLiteral("更短一点"), std::nullopt);
    EXPECT_EQ(model.shownText(), model.result());
    EXPECT_TRUE(model.showsOldResult());
    EXPECT_EQ(model.pulsingText(), QStringLiteral("正在按新指令修改…"));
    EXPECT_FALSE(model.isRevealing());
    for (int i = 0; i < 60; ++i)
        clock.advance(RewritePanelModel::revealTick);
    EXPECT_EQ(model.phase().kind, Kind::thinking) << "a stale reveal finished the new round";
}

TEST_F(PanelModel, OpenResetsEverythingAndFailKeepsTheOldResultVisible) {
    openAndDeliver(QStringLiteral("结果"));
    revealToEnd();
    model.setCopied(true);
    model.fail(QStringLiteral("Zelk 云服务暂不可用，已保留原文"));
    EXPECT_EQ(model.phase(), RewritePhase::failed(QStringLiteral("Zelk 云服务暂不可用，已保留原文")));
    EXPECT_FALSE(model.showsFailure()) << "the old result is shown, the message goes to the status row";
    EXPECT_EQ(model.statusText(), QStringLiteral("Zelk 云服务暂不可用，已保留原文"));
    model.open(QStringLiteral("新原文"), QStringLiteral("翻译成英文"), QStringLiteral("English"));
    EXPECT_EQ(model.result(), QString());
    EXPECT_EQ(model.version(), 0);
    EXPECT_FALSE(model.copied());
    EXPECT_EQ(model.trail(), QStringList{QStringLiteral("翻译成英文")});
    EXPECT_EQ(model.phase().kind, Kind::thinking);
    model.fail(QStringLiteral("出错"));
    EXPECT_TRUE(model.showsFailure());
}

// ---- a streamed answer ----

TEST_F(PanelModel, AStreamedAnswerShowsAsItGrowsAndTheFinalOneRevealsOnlyTheRest) {
    model.open(QStringLiteral("原文"), QStringLiteral("改正式一点"), std::nullopt);
    model.stream(QStringLiteral("Dear"));
    model.stream(QStringLiteral("Dear team,"));
    EXPECT_EQ(model.phase().kind, Kind::streaming);
    EXPECT_EQ(model.shownText(), QStringLiteral("Dear team,"));
    EXPECT_EQ(model.version(), 0);
    EXPECT_FALSE(model.canAct()) << "half an answer is nothing to paste";
    EXPECT_TRUE(model.handleKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(called.isEmpty());

    model.deliver(QStringLiteral("Dear team, see you Friday."));
    EXPECT_EQ(model.version(), 1);
    EXPECT_EQ(model.shownText(), QStringLiteral("Dear team,"));
    revealToEnd();
    EXPECT_EQ(model.shownText(), QStringLiteral("Dear team, see you Friday."));
    EXPECT_TRUE(model.canAct());

    // An answer cleaned up at the end (a fence taken off) is revealed afresh.
    model.beginRound(QStringLiteral("更短一点"), std::nullopt);
    model.stream(QStringLiteral("```\nSee you"));
    model.deliver(QStringLiteral("See you Friday."));
    EXPECT_EQ(model.shownCount(), 0);
}

TEST_F(PanelModel, AStreamThatFailsBringsBackTheResultTheRoundStartedFrom) {
    openAndDeliver(QStringLiteral("第一版"));
    revealToEnd();
    model.beginRound(QStringLiteral("再短一点"), std::nullopt);
    model.stream(QStringLiteral("半截"));
    model.fail(QStringLiteral("我的接口改写失败（回答中途中断或格式不对），选区未改动"));
    EXPECT_EQ(model.result(), QStringLiteral("第一版"));
    // Back from a further instruction with nothing said, the old result is what can be used.
    model.setListening(true);
    model.setListening(false);
    EXPECT_TRUE(model.canAct());
    EXPECT_EQ(model.result(), QStringLiteral("第一版"));

    model.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    model.stream(QStringLiteral("半"));
    model.fail(QStringLiteral("出错"));
    EXPECT_TRUE(model.showsFailure());
    EXPECT_EQ(model.result(), QString());
}

// ---- trail ----

TEST_F(PanelModel, ASeventhInstructionDropsTheFirstAndTheHeaderShowsTheLastThree) {
    model.open(QStringLiteral("原文"), QStringLiteral("1"), std::nullopt);
    for (int i = 2; i <= 7; ++i)
        model.beginRound(QString::number(i), std::nullopt);
    EXPECT_EQ(model.trail(), (QStringList{"2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(model.visibleTrail(), (QStringList{"5", "6", "7"}));
    model.open(QStringLiteral("原文"), QStringLiteral("a"), std::nullopt);
    model.beginRound(QStringLiteral("b"), std::nullopt);
    EXPECT_EQ(model.visibleTrail(), (QStringList{"a", "b"}));
}

// ---- texts ----

enum class Setup { thinking, thinkingOverResult, streaming, done, doneCopied, listening, failedEmpty, noInstruction };

struct TextCase {
    const char* name;
    Setup setup;
    const char* lang;
    const char* status;
    const char* pulsing;
    const char* mic;
    const char* copy;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Texts : public PanelModel, public testing::WithParamInterface<TextCase> {};

TEST_P(Texts, StatusPulsingAndButtonTextsFollowThePhaseInTheInterfaceLanguage) {
    const auto& c = GetParam();
    useLanguage(c.lang);
    model.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    switch (c.setup) {
    case Setup::thinking: break;
    case Setup::thinkingOverResult:
        model.deliver(QStringLiteral("r"));
        model.beginRound(QStringLiteral("再改"), std::nullopt);
        break;
    case Setup::streaming: model.deliver(QStringLiteral("result")); break;
    case Setup::done:
    case Setup::doneCopied:
        model.deliver(QStringLiteral("r"));
        revealToEnd();
        model.setCopied(c.setup == Setup::doneCopied);
        break;
    case Setup::listening: model.setListening(true); break;
    case Setup::failedEmpty: model.fail(QStringLiteral("选区或指令太长")); break;
    case Setup::noInstruction:
        model.setListening(true);
        model.setListening(false);
        break;
    }
    EXPECT_EQ(model.statusText(), QString::fromUtf8(c.status));
    EXPECT_EQ(model.pulsingText(), QString::fromUtf8(c.pulsing));
    EXPECT_EQ(model.micLabel(), QString::fromUtf8(c.mic));
    EXPECT_EQ(model.copyLabel(), QString::fromUtf8(c.copy));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Texts,
    testing::Values(
        TextCase{"thinking_zh", Setup::thinking, "zh", "生成中…", "正在思考…", "接着改", "复制 Ctrl+C"},
        TextCase{"thinking_en", Setup::thinking, "en", "Generating…", "Thinking…", "Refine", "Copy Ctrl+C"},
        TextCase{"new_round_zh", Setup::thinkingOverResult, "zh", "生成中…", "正在按新指令修改…", "接着改", "复制 Ctrl+C"},
        TextCase{"new_round_en", Setup::thinkingOverResult, "en", "Generating…", "Applying your new instruction…", "Refine",
                 "Copy Ctrl+C"},
        TextCase{"streaming_zh", Setup::streaming, "zh", "生成中…", "", "接着改", "复制 Ctrl+C"},
        TextCase{"done_zh", Setup::done, "zh", "已完成 · Enter 替换原文", "", "接着改", "复制 Ctrl+C"},
        TextCase{"done_en", Setup::done, "en", "Done · Enter to replace", "", "Refine", "Copy Ctrl+C"},
        TextCase{"copied_zh", Setup::doneCopied, "zh", "已复制到剪贴板", "", "接着改", "已复制 ✓"},
        TextCase{"copied_en", Setup::doneCopied, "en", "Copied", "", "Refine", "Copied ✓"},
        TextCase{"listening_zh", Setup::listening, "zh", "正在听新指令… 再按一次结束", "", "说完了", "复制 Ctrl+C"},
        TextCase{"listening_en", Setup::listening, "en", "Listening… press again to finish", "", "Done", "Copy Ctrl+C"},
        TextCase{"failed_shows_the_message", Setup::failedEmpty, "en", "选区或指令太长", "", "Refine", "Copy Ctrl+C"},
        TextCase{"no_instruction_zh", Setup::noInstruction, "zh", "没有听到指令", "", "接着改", "复制 Ctrl+C"},
        TextCase{"no_instruction_en", Setup::noInstruction, "en", "No instruction heard", "", "Refine", "Copy Ctrl+C"}),
    rowName);

TEST_F(PanelModel, HeaderAndFooterLabelsInBothLanguages) {
    model.open(QStringLiteral("原文"), QStringLiteral("改"), std::nullopt);
    EXPECT_EQ(model.translateLabel(), QStringLiteral("译为…"));
    EXPECT_EQ(model.headerIcon(), QStringLiteral("wand.and.stars"));
    EXPECT_EQ(model.replaceLabel(), QStringLiteral("替换"));
    EXPECT_EQ(model.appendLabel(), QStringLiteral("追加"));
    EXPECT_EQ(model.discardLabel(), QStringLiteral("放弃 Esc"));
    EXPECT_EQ(model.versionText(), QString());
    useLanguage("en");
    model.beginRound(QStringLiteral("→ 日本語"), QStringLiteral("日本語"));
    EXPECT_EQ(model.translateLabel(), QStringLiteral("→ 日本語"));
    EXPECT_EQ(model.headerIcon(), QStringLiteral("globe"));
    EXPECT_EQ(model.replaceLabel(), QStringLiteral("Replace"));
    EXPECT_EQ(model.appendLabel(), QStringLiteral("Append"));
    EXPECT_EQ(model.discardLabel(), QStringLiteral("Discard Esc"));
    model.beginRound(QStringLiteral("更短"), std::nullopt);
    EXPECT_EQ(model.translateLabel(), QStringLiteral("Translate…"));
    model.deliver(QStringLiteral("x"));
    EXPECT_EQ(model.versionText(), QStringLiteral("v1"));
    for (const QString& symbol : {model.headerIcon(), model.micIcon(), QStringLiteral("return"), QStringLiteral("stop.fill")})
        EXPECT_FALSE(model.iconUrl(symbol).isEmpty()) << symbol.toStdString();
}

TEST_F(PanelModel, TheTranslateMenuOffersEightLanguagesByTheirWireNames) {
    QStringList titles, values;
    for (const auto& l : RewritePanelModel::translateLanguages()) {
        titles << l.title;
        values << l.value;
    }
    EXPECT_EQ(titles, (QStringList{"中文", "English", "日本語", "한국어", "繁體中文", "Français", "Deutsch", "Español"}));
    EXPECT_EQ(values, (QStringList{"简体中文", "English", "日本語", "한국어", "繁體中文", "Français", "Deutsch", "Español"}));
    model.retarget(QStringLiteral("简体中文"));
    EXPECT_EQ(called, QStringList{QStringLiteral("retarget 简体中文")});
}

TEST_F(PanelModel, TheMenuAndMicrophoneWaitWhileARequestRunsOrTheUserSpeaks) {
    struct Row {
        const char* name;
        std::function<void()> setup;
        bool menu, mic;
    };
    const std::vector<Row> rows{
        {"thinking", [&] { model.open("o", "i", std::nullopt); }, false, false},
        {"streaming", [&] { model.deliver("abc"); }, false, false},
        {"done", [&] { revealToEnd(); }, true, true},
        {"listening", [&] { model.setListening(true); }, false, true},
        {"failed", [&] { model.fail("m"); }, true, true},
    };
    for (const auto& row : rows) {
        row.setup();
        EXPECT_EQ(model.translateEnabled(), row.menu) << row.name;
        EXPECT_EQ(model.micEnabled(), row.mic) << row.name;
    }
}

// ---- phases from listening ----

TEST_F(PanelModel, EndingListeningGoesBackToTheResultOrFailsAndOutsideListeningChangesNothing) {
    openAndDeliver(QStringLiteral("结果"));
    QSignalSpy phases(&model, &RewritePanelModel::phaseChanged);
    model.setListening(false); // streaming: nothing
    EXPECT_EQ(model.phase().kind, Kind::streaming);
    EXPECT_EQ(phases.count(), 0);
    model.setListening(true);
    EXPECT_EQ(model.shownText(), QStringLiteral("结果")) << "listening stops the reveal with the result in full";
    EXPECT_FALSE(model.isRevealing());
    model.setListening(true);
    EXPECT_EQ(phases.count(), 1) << "the same phase again notifies nobody";
    model.setListening(false);
    EXPECT_EQ(model.phase().kind, Kind::done);
    EXPECT_TRUE(model.canAct());
}

TEST_F(PanelModel, ObserversHearOnlyRealChanges) {
    QSignalSpy canAct(&model, &RewritePanelModel::canActChanged);
    QSignalSpy texts(&model, &RewritePanelModel::textsChanged);
    QSignalSpy copied(&model, &RewritePanelModel::copiedChanged);
    openAndDeliver(QStringLiteral("ab"));
    revealToEnd();
    EXPECT_EQ(canAct.count(), 1);
    model.setCopied(true);
    model.setCopied(true);
    EXPECT_EQ(copied.count(), 1);
    const int textChanges = texts.count();
    model.setCopied(true);
    model.setListening(false);
    EXPECT_EQ(texts.count(), textChanges);
}

// ---- keys ----

enum class At { streaming, done, doneEmpty, listening };

struct KeyCase {
    const char* name;
    At at;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool consumed;
    const char* action; // "" for none
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class Keys : public PanelModel, public testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, PanelKeysAreConsumedAndActOnlyWhenTheResultIsReady) {
    const auto& c = GetParam();
    openAndDeliver(c.at == At::doneEmpty ? QString() : QStringLiteral("结果"));
    if (c.at == At::done)
        revealToEnd();
    if (c.at == At::listening)
        model.setListening(true);
    EXPECT_EQ(model.handleKey(c.key, c.modifiers), c.consumed);
    EXPECT_EQ(called, c.action[0] ? QStringList{QString::fromLatin1(c.action)} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Keys,
    testing::Values(KeyCase{"return_while_streaming_does_nothing", At::streaming, Qt::Key_Return, Qt::NoModifier, true, ""},
                    KeyCase{"return_when_done_replaces", At::done, Qt::Key_Return, Qt::NoModifier, true, "replace"},
                    KeyCase{"keypad_enter_when_done_replaces", At::done, Qt::Key_Enter, Qt::KeypadModifier, true, "replace"},
                    KeyCase{"return_with_empty_result_does_nothing", At::doneEmpty, Qt::Key_Return, Qt::NoModifier, true, ""},
                    KeyCase{"return_while_listening_does_nothing", At::listening, Qt::Key_Return, Qt::NoModifier, true, ""},
                    KeyCase{"escape_discards_while_streaming", At::streaming, Qt::Key_Escape, Qt::NoModifier, true, "discard"},
                    KeyCase{"escape_discards_while_listening", At::listening, Qt::Key_Escape, Qt::NoModifier, true, "discard"},
                    KeyCase{"ctrl_c_when_done_copies", At::done, Qt::Key_C, Qt::ControlModifier, true, "copy"},
                    KeyCase{"ctrl_shift_c_counts_as_ctrl_c", At::done, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, true,
                            "copy"},
                    KeyCase{"ctrl_c_while_streaming_is_swallowed", At::streaming, Qt::Key_C, Qt::ControlModifier, true, ""},
                    KeyCase{"plain_c_passes_on", At::done, Qt::Key_C, Qt::NoModifier, false, ""},
                    KeyCase{"shift_c_passes_on", At::done, Qt::Key_C, Qt::ShiftModifier, false, ""},
                    KeyCase{"other_keys_pass_on", At::done, Qt::Key_A, Qt::ControlModifier, false, ""},
                    KeyCase{"arrows_pass_on", At::done, Qt::Key_Down, Qt::NoModifier, false, ""}),
    rowName);

TEST_F(PanelModel, WhileTheTranslateMenuIsOpenItsKeysAreTheMenus) {
    openAndDeliver(QStringLiteral("结果"));
    revealToEnd();
    model.setMenuOpen(true);
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Down)})
        EXPECT_FALSE(model.handleKey(key, Qt::NoModifier)) << key;
    EXPECT_TRUE(called.isEmpty()) << "Return chose a language, it did not replace the selection";
    model.setMenuOpen(false);
    EXPECT_TRUE(model.handleKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_EQ(called, QStringList{QStringLiteral("replace")});
}

TEST_F(PanelModel, KeysWithoutInstalledActionsAreStillConsumed) {
    RewritePanelModel bare(clock);
    bare.open(QStringLiteral("o"), QStringLiteral("i"), std::nullopt);
    bare.deliver(QStringLiteral("r"));
    clock.advance(RewritePanelModel::revealTick);
    ASSERT_TRUE(bare.canAct());
    EXPECT_TRUE(bare.handleKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_TRUE(bare.handleKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(bare.handleKey(Qt::Key_C, Qt::ControlModifier));
    bare.replace();
    bare.retarget(QStringLiteral("English"));
}

} // namespace
