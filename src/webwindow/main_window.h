#pragma once

#include "webwindow/web_host_view.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zelk {

// Paints the window's rounded glass: translucent over a compositor, opaque without one.
class WebWindowGlass : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 26;
    WebWindowGlass(bool translucent, QWidget* parent);
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_translucent;
    bool m_dark = false;
};

// The top strip that moves the window, since it has no title bar; a double
// click zooms. It leaves the page's window buttons at the right free.
class WindowDragStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 60;
    static constexpr int buttonsWidth = 130;
    explicit WindowDragStrip(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::optional<QPoint> m_pressedAt;
};

// A thin border of the frameless window that resizes it from that edge or
// corner, as a decorated window's border would. Hidden while maximised.
class WindowEdgeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 6;
    static constexpr int corner = 18;
    WindowEdgeGrip(Qt::Edges edges, QWidget* parent);
    // Where the grip for `edges` lies in a window of `size`.
    static QRect rectFor(Qt::Edges edges, QSize size);
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Qt::Edges m_edges;
};

// A frameless top-level window that reports its closing.
class BorderlessGlassWindow : public QWidget {
    Q_OBJECT
public:
    explicit BorderlessGlassWindow(bool translucent);
    // Lays out the page, the drag strip and the edge grips, in that order from the back.
    void arrangeChildren();

Q_SIGNALS:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The main window of the window's process: created on the first show, its
// web view hands the page's messages to `handlers`. Closing it ends the
// process, which gives the browser's memory back. Main thread only.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize{1120, 690};
    static constexpr QSize minimumSize{1020, 640};
    // The first size and the smallest one on a screen whose free area is `available`:
    // the window never starts larger than the screen, nor insists on it.
    static std::pair<QSize, QSize> fittedSizes(QSize available);

    // `pageDirectory` replaces the bundled page (tests; empty means none).
    MainWindowController(bool translucent, WebHostView::Handlers handlers, std::optional<QString> pageDirectory = std::nullopt,
                         QObject* parent = nullptr);
    ~MainWindowController() override;

    // Shows the window (creating it), or brings it forward.
    void show();
    void close();
    void minimize();
    // Maximises the window, or restores it when it is maximised.
    void zoom();
    // The "Dark glass" setting; ZELK_APPEARANCE overrides it.
    void setDark(bool dark);
    bool isOpen() const;

    QWidget* window() const { return m_window; }
    WebHostView* webHost() const { return m_host; }
    WebWindowGlass* glass() const { return m_glass; }
    // "light" or "dark" from ZELK_APPEARANCE, else nothing (the setting decides).
    static std::optional<bool> forcedDark();

Q_SIGNALS:
    // The user closed the window.
    void closed();

private:
    void createWindow();
    void applyDark();

    bool m_translucent;
    WebHostView::Handlers m_handlers;
    std::optional<QString> m_pageDirectory;
    bool m_dark = false;
    QPointer<BorderlessGlassWindow> m_window;
    QPointer<WebWindowGlass> m_glass;
    QPointer<WebHostView> m_host;
    QPointer<WindowDragStrip> m_strip;
};

} // namespace zelk
