#pragma once

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace zelk {

class PreferenceStore;

// The size of the pill drawn inside the capsule window, in logical pixels.
class CapsuleGeometry : public QObject {
    Q_OBJECT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)

public:
    static constexpr double initialWidth = 230;
    static constexpr double initialHeight = 44;

    explicit CapsuleGeometry(QObject* parent = nullptr) : QObject(parent) {}

    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    void reset();

    // Called after `height` changes, with the new height.
    std::function<void(double)> onHeightChange;

Q_SIGNALS:
    void widthChanged();
    void heightChanged();

private:
    double m_width = initialWidth;
    double m_height = initialHeight;
};

// Text measurements that size the pill; they use the fonts the views draw with.
namespace CapsuleMetrics {
QFont captionFont();
QFont receiptFont();
// 0 for empty text, else the rounded-up advance of `text` in `font`.
double width(const QString& text, const QFont& font);
inline double textWidth(const QString& text) { return width(text, captionFont()); }
// Rounded-up line height of `font` (ascent + descent + leading).
double lineHeight(const QFont& font);
// The number of lines `text` takes in `font` wrapped to `wrapWidth`
// (at word boundaries where possible, anywhere otherwise, as the view wraps).
int wrappedLines(const QString& text, const QFont& font, double wrapWidth);
// The pill height for `lines` lines (at most three shown) of height `lineHeight`.
double receiptHeight(int lines, double lineHeight);
// The pill size for a one- to three-line result; `chrome` is the horizontal
// room the icons and padding take around the text.
QSizeF receiptSize(const QString& text, double chrome, double maxWidth);
} // namespace CapsuleMetrics

// Window placement rules. Computed in bottom-left screen coordinates (y grows
// upwards from the bottom of the first screen), the frame the saved position is
// stored in; BottomLeftCoordinates converts to Qt's top-left ones.
namespace CapsulePlacement {
inline constexpr double windowHeight = 80;
// Room above (12) and below (24) the pill inside the capsule window.
inline constexpr double pillMargin = 36;
inline constexpr double bottomGap = 24;
inline constexpr double hoverArmWidth = 380;

// The widest the pill may grow on a screen `screenWidth` wide.
double pillCap(double screenWidth);
double windowWidth(double screenWidth);
inline double windowHeightFor(double pillHeight) { return pillHeight + pillMargin; }

// The capsule window's origin (bottom-left corner): the saved one when its
// rectangle still meets a screen (raised to the default bottom), else centred
// 24 above the bottom of `visible`.
QPointF origin(const QRectF& visible, const QList<QRectF>& allVisibleFrames, std::optional<QPointF> saved, double windowWidth);
// Whether a capsule appearing at `frame` lies outside the pointer, so hovering may unfold the fan.
bool hoverArmed(const QRectF& frame, const QPointF& pointer);
// The hub window's frame for content of `size` above the capsule window at `capsule`.
QRectF hubFrame(const QRectF& capsule, const QSizeF& size);

// Forgets every position saved by earlier versions, once per installation.
void migrateSavedOrigin(PreferenceStore& store);
} // namespace CapsulePlacement

// Converts between bottom-left coordinates and Qt's top-left ones, flipping
// around the bottom edge of the first screen.
class BottomLeftCoordinates {
public:
    explicit BottomLeftCoordinates(double firstScreenBottom) : m_axis(firstScreenBottom) {}
    QRectF toQt(const QRectF& rect) const { return {rect.x(), m_axis - rect.y() - rect.height(), rect.width(), rect.height()}; }
    QRectF fromQt(const QRectF& rect) const { return toQt(rect); } // the flip is its own inverse
    QPointF toQt(const QPointF& point) const { return {point.x(), m_axis - point.y()}; }
    QPointF fromQt(const QPointF& point) const { return toQt(point); }

private:
    double m_axis;
};

} // namespace zelk
