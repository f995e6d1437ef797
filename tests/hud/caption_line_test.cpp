#include "hud/caption_line.h"

#include "hud/capsule_geometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

// The most opaque pixel in columns [from, to) of `image`.
int maxAlpha(const QImage& image, int from, int to) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x)
            most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

// A scrolled caption fades to nothing at its left edge, so it blends with a
// translucent pill exactly as with an opaque one (a painted overlay showed as a block).
TEST(CaptionLine, AScrolledLineFadesToTransparentAtItsLeftEdgeAndKeepsItsNewestWords) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a GUI application";
    CaptionLine line;
    line.setFont(CapsuleMetrics::captionFont());
    line.setCommitted(QString(QStringLiteral("今天下午三点跟设计师过一遍新版胶囊的交互稿")));
    line.setPending(QStringLiteral("WWW"));
    line.setSize(QSizeF(120, 44));
    ASSERT_GT(line.textWidth(), 120);
    auto render = [&] {
        QImage image(120, 44, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        line.paint(&p);
        return image;
    };
    const QImage unscrolled = render();
    EXPECT_GT(maxAlpha(unscrolled, 0, 6), 0) << "nothing fades while the line starts at its beginning";

    line.setScroll(line.textWidth() - 120);
    const QImage scrolled = render();
    EXPECT_LT(maxAlpha(scrolled, 0, 1), 12);
    EXPECT_LT(maxAlpha(scrolled, 0, 8), maxAlpha(scrolled, 40, 120));
    EXPECT_GT(maxAlpha(scrolled, 100, 120), 100) << "the newest words are drawn at the right end";
}

} // namespace
