// The frameless main window's own frame: its first size on small screens and
// the borders that resize it.
#include "webwindow/main_window.h"

#include <QRegion>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

TEST(MainWindowFrame, FirstSizeFitsTheScreensFreeArea) {
    struct Row {
        const char* name;
        QSize available;
        QSize size;
        QSize minimum;
    } const rows[] = {
        {"large screen: the designed size", {1920, 1050}, {1120, 690}, {1020, 640}},
        {"1366x768 with a panel", {1366, 740}, {1120, 690}, {1020, 640}},
        {"1024x600 netbook", {1024, 576}, {1024, 576}, {1020, 576}},
        {"800x600", {800, 600}, {800, 600}, {800, 600}},
        {"no screen known", {}, {1120, 690}, {1020, 640}},
    };
    for (const Row& row : rows) {
        const auto [size, minimum] = MainWindowController::fittedSizes(row.available);
        EXPECT_EQ(size, row.size) << row.name;
        EXPECT_EQ(minimum, row.minimum) << row.name;
    }
}

// Four edges and four corners border the whole window, without gaps or overlaps,
// whatever its size.
TEST(MainWindowFrame, GripsBorderTheWindowWithoutGapsOrOverlaps) {
    const Qt::Edges all[] = {Qt::LeftEdge,
                             Qt::RightEdge,
                             Qt::TopEdge,
                             Qt::BottomEdge,
                             Qt::TopEdge | Qt::LeftEdge,
                             Qt::TopEdge | Qt::RightEdge,
                             Qt::BottomEdge | Qt::LeftEdge,
                             Qt::BottomEdge | Qt::RightEdge};
    for (const QSize size : {QSize(1120, 690), QSize(800, 600), QSize(41, 37)}) {
        const QRect window(QPoint(), size);
        QRegion covered;
        int area = 0;
        for (const Qt::Edges edges : all) {
            const QRect r = WindowEdgeGrip::rectFor(edges, size);
            EXPECT_TRUE(window.contains(r)) << size.width() << "x" << size.height();
            covered += r;
            area += r.width() * r.height();
            // Each grip touches the edges it is named after.
            if (edges & Qt::LeftEdge) {
                EXPECT_EQ(r.left(), 0);
            }
            if (edges & Qt::RightEdge) {
                EXPECT_EQ(r.right(), window.right());
            }
            if (edges & Qt::TopEdge) {
                EXPECT_EQ(r.top(), 0);
            }
            if (edges & Qt::BottomEdge) {
                EXPECT_EQ(r.bottom(), window.bottom());
            }
        }
        int coveredArea = 0;
        for (const QRect& r : covered)
            coveredArea += r.width() * r.height();
        EXPECT_EQ(coveredArea, area) << "grips overlap at " << size.width() << "x" << size.height();
        // Every pixel of the outermost ring belongs to a grip.
        const QRegion ring = QRegion(window) - QRegion(window.adjusted(1, 1, -1, -1));
        EXPECT_TRUE((ring - covered).isEmpty()) << size.width() << "x" << size.height();
    }
}

} // namespace
