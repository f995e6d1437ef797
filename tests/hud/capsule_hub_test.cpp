#include "hud/capsule_hub.h"

#include "core/settings.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

// A hub on a virtual clock that records the modes it hands out and its layout calls.
class Hub : public testing::Test {
protected:
    Hub() {
        hub.onLayout = [this] { ++layouts; };
        hub.onModeSelect = [this](PolishMode mode) { selected.push_back(mode); };
    }
    // A cancelled wait on the virtual clock ends through the event loop: let it, so no task outlives the test.
    void TearDown() override {
        hub.collapse();
        QCoreApplication::processEvents();
    }
    void wait(Duration d) { clock.advance(d); }
    bool folded() const { return hub.isFolded(); }

    test::TestHome home;
    VirtualClock clock;
    CapsuleHub hub{clock};
    int layouts = 0;
    std::vector<PolishMode> selected;
};

TEST_F(Hub, PointerEnteringUnfoldsAndLeavingFoldsAfterTheDelay) {
    hub.hoverChanged(true);
    EXPECT_TRUE(hub.expanded());
    EXPECT_EQ(layouts, 1);
    hub.hoverChanged(false);
    wait(CapsuleHub::collapseDelay - milliseconds(1));
    EXPECT_TRUE(hub.expanded());
    wait(milliseconds(1));
    EXPECT_TRUE(folded());
    EXPECT_EQ(layouts, 2);
}

TEST_F(Hub, ReenteringWithinTheDelayKeepsTheFanOut) {
    hub.hoverChanged(true);
    hub.hoverChanged(false);
    wait(milliseconds(200));
    hub.hoverChanged(true); // e.g. from the capsule to the hub window
    wait(seconds(5));
    EXPECT_TRUE(hub.expanded());
    EXPECT_FALSE(hub.collapsePending());
}

TEST_F(Hub, ACapsuleAppearingUnderThePointerUnfoldsOnlyAfterThePointerLeftOnce) {
    hub.setHoverArmed(false);
    hub.hoverChanged(true);
    EXPECT_FALSE(hub.expanded());
    EXPECT_EQ(layouts, 0);
    hub.hoverChanged(false);
    EXPECT_TRUE(hub.hoverArmed());
    hub.hoverChanged(true);
    EXPECT_TRUE(hub.expanded());
}

TEST_F(Hub, AModePetalSelectsItsModeOnceAndFolds) {
    QSignalSpy stamp(&hub, &CapsuleHub::modeStampChanged);
    hub.hoverChanged(true);
    hub.tapPetal(PetalAction::translate);
    EXPECT_EQ(selected, std::vector<PolishMode>{PolishMode::translate});
    EXPECT_EQ(hub.modeStamp(), 1);
    EXPECT_EQ(stamp.count(), 1);
    EXPECT_TRUE(folded());
}

TEST_F(Hub, TheCustomPetalSelectsCustomAndOpensTheModesPanel) {
    hub.hoverChanged(true);
    hub.tapPetal(PetalAction::custom);
    EXPECT_EQ(selected, std::vector<PolishMode>{PolishMode::custom});
    EXPECT_EQ(hub.panel(), CapsuleHub::Panel::modes);
    EXPECT_FALSE(hub.expanded());
    hub.chooseMode(PolishMode::custom); // the prompt editor stays
    EXPECT_EQ(hub.panel(), CapsuleHub::Panel::modes);
}

struct PanelPetalRow {
    const char* name;
    PetalAction action;
    CapsuleHub::Panel panel;
};
void PrintTo(const PanelPetalRow& row, std::ostream* os) { *os << row.name; }

class HubPanelPetals : public Hub, public testing::WithParamInterface<PanelPetalRow> {};

TEST_P(HubPanelPetals, OpenThePanelWithoutSelectingAMode) {
    hub.hoverChanged(true);
    hub.setFanRevealed(true);
    hub.tapPetal(GetParam().action);
    EXPECT_EQ(hub.panel(), GetParam().panel);
    EXPECT_FALSE(hub.expanded());
    EXPECT_FALSE(hub.fanRevealed());
    EXPECT_TRUE(selected.empty());
    // Leaving the pointer off a panel does not fold it.
    hub.hoverChanged(false);
    wait(seconds(1));
    EXPECT_EQ(hub.panel(), GetParam().panel);
}

INSTANTIATE_TEST_SUITE_P(Petals, HubPanelPetals,
                         testing::Values(PanelPetalRow{"modes", PetalAction::modes, CapsuleHub::Panel::modes},
                                         PanelPetalRow{"tone", PetalAction::tone, CapsuleHub::Panel::tones},
                                         PanelPetalRow{"settings", PetalAction::settings, CapsuleHub::Panel::settings}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hub, ChoosingAToneStoresItAndReturnsToTheFanThatFoldsLater) {
    hub.openPanel(CapsuleHub::Panel::tones);
    hub.chooseTone(ToneLevel::formal);
    EXPECT_EQ(home.preferences().integer(Settings::Key::toneLevel), 4);
    EXPECT_EQ(hub.panel(), std::nullopt);
    EXPECT_TRUE(hub.expanded());
    wait(CapsuleHub::collapseDelay);
    EXPECT_TRUE(folded());
}

TEST_F(Hub, TheCustomToneKeepsThePanelOpenForItsEditor) {
    hub.openPanel(CapsuleHub::Panel::tones);
    const int before = layouts;
    hub.chooseTone(ToneLevel::custom);
    EXPECT_EQ(home.preferences().integer(Settings::Key::toneLevel), 6);
    EXPECT_EQ(hub.panel(), CapsuleHub::Panel::tones);
    EXPECT_EQ(layouts, before + 1);
    EXPECT_EQ(hub.modeStamp(), 1);
}

TEST_F(Hub, ANonCustomModeFromThePanelReturnsToTheFan) {
    hub.openPanel(CapsuleHub::Panel::modes);
    hub.chooseMode(PolishMode::doc);
    EXPECT_EQ(selected, std::vector<PolishMode>{PolishMode::doc});
    EXPECT_TRUE(hub.expanded());
    EXPECT_TRUE(hub.collapsePending());
}

TEST_F(Hub, OpeningAPanelCancelsAPendingCollapse) {
    hub.hoverChanged(true);
    hub.hoverChanged(false);
    hub.openPanel(CapsuleHub::Panel::settings);
    wait(seconds(1));
    EXPECT_EQ(hub.panel(), CapsuleHub::Panel::settings);
}

TEST_F(Hub, CollapseOfAFoldedHubDoesNotLayOut) {
    hub.collapse();
    EXPECT_EQ(layouts, 0);
    hub.openPanel(CapsuleHub::Panel::modes);
    hub.collapse();
    EXPECT_TRUE(folded());
    EXPECT_EQ(layouts, 2);
}

TEST_F(Hub, ADestroyedHubIgnoresItsPendingCollapse) {
    auto hub2 = std::make_unique<CapsuleHub>(clock);
    hub2->hoverChanged(true);
    hub2->hoverChanged(false);
    hub2.reset();
    QCoreApplication::processEvents();
    wait(seconds(1)); // must not touch the destroyed hub
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

using Slots = QList<PetalAction>;
const Slots defaultSlots{PetalAction::tone, PetalAction::clean, PetalAction::prompt, PetalAction::translate, PetalAction::custom};

struct SlotRow {
    const char* name;
    int index;
    PetalAction action;
    Slots expected;
};
void PrintTo(const SlotRow& row, std::ostream* os) { *os << row.name; }

class HubSlots : public Hub, public testing::WithParamInterface<SlotRow> {};

TEST_P(HubSlots, AssignSwapOrIgnore) {
    ASSERT_EQ(hub.petalSlots(), defaultSlots);
    QSignalSpy spy(&hub, &CapsuleHub::petalSlotsChanged);
    hub.setSlot(GetParam().index, GetParam().action);
    EXPECT_EQ(hub.petalSlots(), GetParam().expected);
    EXPECT_EQ(spy.count(), GetParam().expected == defaultSlots ? 0 : 1);
    // What is stored is what a new hub starts with.
    EXPECT_EQ(CapsuleHub(clock).petalSlots(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, HubSlots,
                         testing::Values(SlotRow{"takenActionSwaps",
                                                 0,
                                                 PetalAction::custom,
                                                 {PetalAction::custom, PetalAction::clean, PetalAction::prompt,
                                                  PetalAction::translate, PetalAction::tone}},
                                         SlotRow{"freeActionReplaces",
                                                 1,
                                                 PetalAction::doc,
                                                 {PetalAction::tone, PetalAction::doc, PetalAction::prompt,
                                                  PetalAction::translate, PetalAction::custom}},
                                         SlotRow{"sameActionIgnored", 2, PetalAction::prompt, defaultSlots},
                                         SlotRow{"indexBelowRangeIgnored", -1, PetalAction::doc, defaultSlots},
                                         SlotRow{"indexAboveRangeIgnored", 5, PetalAction::doc, defaultSlots}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StoredSlotsRow {
    const char* name;
    QJsonArray stored;
};
void PrintTo(const StoredSlotsRow& row, std::ostream* os) { *os << row.name; }

class HubStoredSlots : public testing::TestWithParam<StoredSlotsRow> {};

TEST_P(HubStoredSlots, AnInvalidListFallsBackToTheDefaultFive) {
    test::TestHome home;
    home.preferences().setValue(Settings::Key::capsuleSlots, GetParam().stored);
    VirtualClock clock;
    EXPECT_EQ(CapsuleHub(clock).petalSlots(), defaultSlots);
}

INSTANTIATE_TEST_SUITE_P(Rows, HubStoredSlots,
                         testing::Values(StoredSlotsRow{"fourEntries", {"tone", "clean", "prompt", "translate"}},
                                         StoredSlotsRow{"repeatedAction", {"tone", "clean", "clean", "translate", "custom"}},
                                         StoredSlotsRow{"unknownText", {"tone", "clean", "prompt", "translate", "polish"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HubStoredSlotsValid, AValidListIsUsedInOrder) {
    test::TestHome home;
    home.preferences().setValue(Settings::Key::capsuleSlots, QJsonArray{"doc", "raw", "modes", "settings", "globe", "task"});
    VirtualClock clock;
    // "globe" is not an action: dropped, leaving five distinct ones.
    EXPECT_EQ(CapsuleHub(clock).petalSlots(),
              (Slots{PetalAction::doc, PetalAction::raw, PetalAction::modes, PetalAction::settings, PetalAction::task}));
}

} // namespace
