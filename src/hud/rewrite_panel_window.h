#pragma once

#include "core/clock.h"
#include "hud/rewrite_panel_model.h"
#include "session/rewrite_panel.h"

#include <QObject>
#include <QPoint>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace zelk {

class OverlayWindows;

// The floating rewrite panel: above every window and on every workspace, it
// takes the keyboard focus while shown so Return, Enter, Esc and Ctrl+C reach
// it. Closing gives the focus up; a commit then goes through the injector,
// which brings the user's application back before pasting. It shows and
// reports only: every action goes to a handler the controller installs.
class RewritePanelWindow : public QObject, public RewritePanel {
    Q_OBJECT
    Q_PROPERTY(bool composited READ composited NOTIFY compositedChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    // The visible card and the margin around it in which its shadow is drawn.
    // The card is wider than cardWidth only when its buttons need it (desktop
    // fonts and "Ctrl+C" run wider than the labels were drawn for).
    static constexpr int cardWidth = 460;
    static constexpr int cardHeight = 420;
    static constexpr int shadowMargin = 24;
    static constexpr int windowWidth = cardWidth + 2 * shadowMargin;
    static constexpr int windowHeight = cardHeight + 2 * shadowMargin;
    // The window's bottom edge above the bottom of the screen's free area.
    static constexpr int bottomOffset = shadowMargin + 60;

    explicit RewritePanelWindow(OverlayWindows& overlays, Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~RewritePanelWindow() override;

    void open(const QString& original, const QString& instruction, const std::optional<QString>& targetLanguage) override;
    void beginRound(const QString& instruction, const std::optional<QString>& targetLanguage) override;
    void stream(const QString& partial) override;
    void deliver(const QString& result) override;
    void fail(const QString& message) override;
    void setListening(bool on) override;
    void close() override;

    bool isVisible() const override;
    RewritePhase phase() const override { return m_model.phase(); }
    QString original() const override { return m_model.original(); }
    QString result() const override { return m_model.result(); }
    QStringList trail() const override { return m_model.trail(); }
    int version() const override { return m_model.version(); }
    bool canAct() const override { return m_model.canAct(); }
    void setCopied(bool copied) override { m_model.setCopied(copied); }

    RewritePanelModel& model() { return m_model; }
    // Null before the first show.
    QQuickView* window() const { return m_window.get(); }
    bool composited() const { return m_composited; }
    QString fontFamily() const;
    // Where a panel `width` wide that is not visible appears: centred at the bottom of the first screen.
    static QPoint homePosition(const QRect& availableGeometry, int width = windowWidth);

    // A left press on the card's background starts a drag; each pointer move follows it.
    Q_INVOKABLE void beginDrag();
    Q_INVOKABLE void dragMoved();

Q_SIGNALS:
    void compositedChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void makeWindow();
    void installKeyMonitor();
    void removeKeyMonitor();
    void takeFocusOnceDrawn();
    void updateMask();
    int contentWidth() const;
    void growToContent();

    OverlayWindows& m_overlays;
    RewritePanelModel m_model;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_window;
    bool m_composited = false;
    bool m_keyMonitor = false;
    QPoint m_dragCursor;
    QPoint m_dragWindow;
    QMetaObject::Connection m_focusOnDraw;
};

} // namespace zelk
