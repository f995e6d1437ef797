#include "hud/capsule_geometry.h"

#include "core/settings.h"
#include "support/test_env.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zelk;
namespace P = CapsulePlacement;

namespace {

struct WidthRow {
    const char* name;
    double screenWidth;
    double windowWidth;
};
void PrintTo(const WidthRow& row, std::ostream* os) { *os << row.name; }

class CapsuleWindowWidth : public testing::TestWithParam<WidthRow> {};

TEST_P(CapsuleWindowWidth, Is44PercentOfTheScreenCappedAt480PlusMargins) {
    EXPECT_DOUBLE_EQ(P::windowWidth(GetParam().screenWidth), GetParam().windowWidth);
}

INSTANTIATE_TEST_SUITE_P(Screens, CapsuleWindowWidth,
                         testing::Values(WidthRow{"narrow1000", 1000, 440 + 48}, WidthRow{"laptop1440", 1440, 528},
                                         WidthRow{"wide2560", 2560, 528}, WidthRow{"atTheCap", 480 / 0.44, 528}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CapsuleHeights, WindowFollowsThePillAndThreeLinesOf16MakeA73Pill) {
    EXPECT_EQ(P::windowHeightFor(44), 80);
    EXPECT_EQ(CapsuleMetrics::receiptHeight(3, 16), 73);
    EXPECT_EQ(P::windowHeightFor(73), 109);
    EXPECT_EQ(CapsuleMetrics::receiptHeight(7, 16), 73); // at most three lines
    EXPECT_EQ(CapsuleMetrics::receiptHeight(1, 16), 44); // never below the single-line pill
    EXPECT_EQ(CapsuleMetrics::receiptHeight(0, 16), 44);
}

TEST(CapsuleReceipt, EmptyTextIsTheDefaultPill) { EXPECT_EQ(CapsuleMetrics::receiptSize("", 120, 480), QSizeF(230, 44)); }

TEST(CapsuleReceipt, AShortTextFitsOnOneLineAndALongOneWrapsToTheMaximumWidth) {
    const double chrome = 120;
    const QString shortText = QStringLiteral("已写入 12 字");
    const auto one = CapsuleMetrics::receiptSize(shortText, chrome, 480);
    EXPECT_EQ(one.height(), 44);
    EXPECT_EQ(one.width(), std::max(230.0, chrome + CapsuleMetrics::width(shortText, CapsuleMetrics::receiptFont())));

    const QString longText = QString(QStringLiteral("没有听到内容，请检查麦克风。")).repeated(6);
    const auto three = CapsuleMetrics::receiptSize(longText, chrome, 480);
    const double lh = CapsuleMetrics::lineHeight(CapsuleMetrics::receiptFont());
    EXPECT_EQ(three.width(), 480);
    EXPECT_EQ(three.height(), (lh + 1) * 3 + 22);
    EXPECT_GE(CapsuleMetrics::wrappedLines(longText, CapsuleMetrics::receiptFont(), 480 - chrome), 3);
}

TEST(CapsuleMetricsText, EmptyTextHasNoWidthAndLongerTextIsWider) {
    EXPECT_EQ(CapsuleMetrics::textWidth(""), 0);
    const double a = CapsuleMetrics::textWidth(QStringLiteral("今天"));
    EXPECT_GT(a, 0);
    EXPECT_EQ(a, std::ceil(a));
    EXPECT_GT(CapsuleMetrics::textWidth(QStringLiteral("今天下午")), a);
}

// Bottom-left coordinates: a 1280×800 screen whose visible frame leaves a 30 px panel at the bottom.
const QRectF visible(0, 30, 1280, 770);
const double W = P::windowWidth(1280);

struct OriginRow {
    const char* name;
    std::optional<QPointF> saved;
    QPointF expected;
};
void PrintTo(const OriginRow& row, std::ostream* os) { *os << row.name; }

class CapsuleOrigin : public testing::TestWithParam<OriginRow> {};

TEST_P(CapsuleOrigin, SavedPositionOrCentredDefault) {
    EXPECT_EQ(P::origin(visible, {visible}, GetParam().saved, W), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CapsuleOrigin,
                         testing::Values(OriginRow{"noneSavedIsCentred24AboveTheBottom", std::nullopt, {640 - W / 2, 54}},
                                         OriginRow{"savedOnScreenIsKept", QPointF(100, 400), {100, 400}},
                                         OriginRow{"savedBelowTheBottomIsRaised", QPointF(100, 10), {100, 54}},
                                         OriginRow{"partlyOffScreenStillMeetsIt", QPointF(1200, 300), {1200, 300}},
                                         OriginRow{"onADetachedScreenIsIgnored", QPointF(3000, 300), {640 - W / 2, 54}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CapsuleHoverArming, APointerInsideTheCentral380IsDisarmed) {
    const QRectF frame(100, 54, W, 80);
    EXPECT_FALSE(P::hoverArmed(frame, frame.center()));
    EXPECT_FALSE(P::hoverArmed(frame, {frame.center().x() + 189, 60}));
    EXPECT_TRUE(P::hoverArmed(frame, {frame.center().x() + 191, 60})); // over the window's side margin
    EXPECT_TRUE(P::hoverArmed(frame, {frame.center().x(), 200}));
}

TEST(CapsuleHub, FrameSitsCentredTwoBelowTheCapsuleTop) {
    const QRectF capsule(100, 54, 611.2, 80);
    const QRectF hub = P::hubFrame(capsule, {380, 72});
    EXPECT_EQ(hub, QRectF(std::round(100 + 611.2 / 2 - 190), 132, 380, 72));
}

TEST(BottomLeftCoordinatesFlip, ConvertsRectanglesAroundTheFirstScreenBottom) {
    const BottomLeftCoordinates flip(800);
    EXPECT_EQ(flip.toQt(QRectF(10, 54, 100, 80)), QRectF(10, 800 - 54 - 80, 100, 80));
    EXPECT_EQ(flip.fromQt(flip.toQt(QRectF(10, 54, 100, 80))), QRectF(10, 54, 100, 80));
    EXPECT_EQ(flip.toQt(QPointF(5, 0)), QPointF(5, 800));
}

TEST(CapsuleOriginMigration, ForgetsTheOldPositionOnceThenKeepsNewOnes) {
    test::TestHome home;
    auto& store = home.preferences();
    store.setValue(Settings::Key::capsuleOrigin, QJsonArray{12, 34});
    P::migrateSavedOrigin(store);
    EXPECT_FALSE(store.contains(Settings::Key::capsuleOrigin));
    EXPECT_EQ(store.boolean(Settings::Key::capsuleOriginMigrated1028), true);
    store.setValue(Settings::Key::capsuleOrigin, QJsonArray{56, 78});
    P::migrateSavedOrigin(home.reopenPreferences());
    EXPECT_EQ(Settings::capsuleOrigin(), QPointF(56, 78));
}

TEST(CapsuleGeometryModel, NotifiesHeightOnlyOnChangeAndResets) {
    CapsuleGeometry geometry;
    std::vector<double> heights;
    geometry.onHeightChange = [&](double h) { heights.push_back(h); };
    geometry.setHeight(44);
    geometry.setHeight(73);
    geometry.setWidth(480);
    geometry.reset();
    EXPECT_EQ(heights, (std::vector<double>{73, 44}));
    EXPECT_EQ(geometry.width(), 230);
}

} // namespace
