#include "hud/capsule_geometry.h"

#include "core/preference_store.h"
#include "core/settings.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelk {

void CapsuleGeometry::setWidth(double width) {
    if (m_width == width)
        return;
    m_width = width;
    Q_EMIT widthChanged();
}

void CapsuleGeometry::setHeight(double height) {
    if (m_height == height)
        return;
    m_height = height;
    Q_EMIT heightChanged();
    if (onHeightChange)
        onHeightChange(height);
}

void CapsuleGeometry::reset() {
    setWidth(initialWidth);
    setHeight(initialHeight);
}

namespace CapsuleMetrics {

QFont captionFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QFont receiptFont() { return captionFont(); }

double width(const QString& text, const QFont& font) {
    if (text.isEmpty())
        return 0;
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double lineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

int wrappedLines(const QString& text, const QFont& font, double wrapWidth) {
    if (text.isEmpty())
        return 0;
    int lines = 0;
    // Each paragraph wraps on its own, as in a Text item.
    for (const auto& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (auto line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            ++count;
        }
        layout.endLayout();
        lines += std::max(count, 1);
    }
    return lines;
}

double receiptHeight(int lines, double lineHeight) {
    const int shown = lines >= 1 ? std::min(lines, 3) : 1;
    return std::max((lineHeight + 1) * shown + 22, CapsuleGeometry::initialHeight);
}

QSizeF receiptSize(const QString& text, double chrome, double maxWidth) {
    const QFont font = receiptFont();
    const double w = chrome + width(text, font);
    if (w <= maxWidth)
        return {std::max(w, CapsuleGeometry::initialWidth), CapsuleGeometry::initialHeight};
    const int lines = wrappedLines(text, font, std::max(maxWidth - chrome, 40.0));
    return {maxWidth, receiptHeight(lines, std::max(lineHeight(font), 1.0))};
}

} // namespace CapsuleMetrics

namespace CapsulePlacement {

double pillCap(double screenWidth) { return std::min(screenWidth * 0.44, 480.0); }

double windowWidth(double screenWidth) { return pillCap(screenWidth) + 48; }

QPointF origin(const QRectF& visible, const QList<QRectF>& allVisibleFrames, std::optional<QPointF> saved, double windowWidth) {
    const double bottom = visible.y() + bottomGap;
    if (saved) {
        const QRectF rect(saved->x(), saved->y(), windowWidth, windowHeight);
        const bool onAScreen =
            std::any_of(allVisibleFrames.begin(), allVisibleFrames.end(), [&](const QRectF& f) { return f.intersects(rect); });
        if (onAScreen)
            return {saved->x(), std::max(saved->y(), bottom)};
    }
    return {visible.center().x() - windowWidth / 2, bottom};
}

bool hoverArmed(const QRectF& frame, const QPointF& pointer) {
    const QRectF zone(frame.center().x() - hoverArmWidth / 2, frame.y(), hoverArmWidth, windowHeight);
    return !zone.contains(pointer);
}

QRectF hubFrame(const QRectF& capsule, const QSizeF& size) {
    // 2 below the capsule window's top, over the pill's transparent margin.
    const double top = capsule.y() + capsule.height();
    return {std::round(capsule.center().x() - size.width() / 2), top - 12 + 10, size.width(), size.height()};
}

void migrateSavedOrigin(PreferenceStore& store) {
    if (store.boolean(Settings::Key::capsuleOriginMigrated1028).value_or(false))
        return;
    store.setValue(Settings::Key::capsuleOriginMigrated1028, true);
    store.remove(Settings::Key::capsuleOrigin);
}

} // namespace CapsulePlacement

} // namespace zelk
