#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>

namespace zelk {

// The live caption's one line: the settled text, then the still-changing tail
// dimmed, shifted left by `scroll` so the newest words stay in view. While
// shifted, the left edge fades to transparent: a true fade, so it blends with
// a translucent background as with an opaque one.
class CaptionLine : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString committed READ committed WRITE setCommitted NOTIFY textChanged)
    Q_PROPERTY(QString pending READ pending WRITE setPending NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY textChanged)
    Q_PROPERTY(double scroll READ scroll WRITE setScroll NOTIFY scrollChanged)
    Q_PROPERTY(double fadeWidth READ fadeWidth WRITE setFadeWidth NOTIFY scrollChanged)
    // The whole line's width, unshifted.
    Q_PROPERTY(double textWidth READ textWidth NOTIFY textChanged)

public:
    explicit CaptionLine(QQuickItem* parent = nullptr);

    QString committed() const { return m_committed; }
    void setCommitted(const QString& text);
    QString pending() const { return m_pending; }
    void setPending(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    double scroll() const { return m_scroll; }
    void setScroll(double scroll);
    double fadeWidth() const { return m_fadeWidth; }
    void setFadeWidth(double width);
    double textWidth() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    void scrollChanged();

private:
    QString m_committed;
    QString m_pending;
    QFont m_font;
    double m_scroll = 0;
    double m_fadeWidth = 28;
};

} // namespace zelk
