#include "hud/caption_line.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace zelk {

CaptionLine::CaptionLine(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
    setFillColor(Qt::transparent);
}

void CaptionLine::setCommitted(const QString& text) {
    if (m_committed == text)
        return;
    m_committed = text;
    Q_EMIT textChanged();
    update();
}

void CaptionLine::setPending(const QString& text) {
    if (m_pending == text)
        return;
    m_pending = text;
    Q_EMIT textChanged();
    update();
}

void CaptionLine::setFont(const QFont& font) {
    if (m_font == font)
        return;
    m_font = font;
    Q_EMIT textChanged();
    update();
}

void CaptionLine::setScroll(double scroll) {
    if (m_scroll == scroll)
        return;
    m_scroll = scroll;
    Q_EMIT scrollChanged();
    update();
}

void CaptionLine::setFadeWidth(double width) {
    if (m_fadeWidth == width)
        return;
    m_fadeWidth = width;
    Q_EMIT scrollChanged();
    update();
}

double CaptionLine::textWidth() const { return QFontMetricsF(m_font).horizontalAdvance(m_committed + m_pending); }

void CaptionLine::paint(QPainter* painter) {
    const QFontMetricsF metrics(m_font);
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter->setFont(m_font);
    painter->setPen(Qt::white);
    painter->drawText(QPointF(-m_scroll, baseline), m_committed);
    painter->setPen(QColor(255, 255, 255, 128));
    painter->drawText(QPointF(-m_scroll + metrics.horizontalAdvance(m_committed), baseline), m_pending);
    if (m_scroll <= 0 || m_fadeWidth <= 0)
        return;
    // Keep only as much of each pixel as the ramp allows: transparent at the edge.
    QLinearGradient ramp(0, 0, m_fadeWidth, 0);
    ramp.setColorAt(0, Qt::transparent);
    ramp.setColorAt(1, Qt::black);
    painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter->fillRect(QRectF(0, 0, m_fadeWidth, height()), ramp);
}

} // namespace zelk
