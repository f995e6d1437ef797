#include "webwindow/main_window.h"

#include "webwindow/web_host_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>

namespace zelk {

WebWindowGlass::WebWindowGlass(bool translucent, QWidget* parent) : QWidget(parent), m_translucent(translucent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WebWindowGlass::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

void WebWindowGlass::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_dark ? QColor(24, 24, 32) : QColor(242, 242, 247);
    if (!m_translucent) {
        // Without a compositor transparent pixels turn black: fill everything.
        p.fillRect(rect(), fill);
        return;
    }
    fill.setAlphaF(0.45);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(m_dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 22), 1));
    p.drawPath(path);
}

WindowDragStrip::WindowDragStrip(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
}

// The move starts once the pointer travels: started at the press, the window
// manager would take the pointer and a double click would never arrive.
void WindowDragStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->globalPosition().toPoint();
}

void WindowDragStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->globalPosition().toPoint() - *m_pressedAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_pressedAt.reset();
    if (window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

void WindowDragStrip::mouseReleaseEvent(QMouseEvent*) { m_pressedAt.reset(); }

void WindowDragStrip::mouseDoubleClickEvent(QMouseEvent*) {
    QWidget* w = window();
    w->isMaximized() ? w->showNormal() : w->showMaximized();
}

WindowEdgeGrip::WindowEdgeGrip(Qt::Edges edges, QWidget* parent) : QWidget(parent), m_edges(edges) {
    setAttribute(Qt::WA_NoSystemBackground);
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical)
        setCursor(edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge) ? Qt::SizeFDiagCursor
                                                                                                     : Qt::SizeBDiagCursor);
    else
        setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

QRect WindowEdgeGrip::rectFor(Qt::Edges edges, QSize size) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    const int w = horizontal && vertical ? corner : horizontal ? thickness : std::max(0, size.width() - 2 * corner);
    const int h = horizontal && vertical ? corner : vertical ? thickness : std::max(0, size.height() - 2 * corner);
    const int x = edges & Qt::LeftEdge ? 0 : edges & Qt::RightEdge ? size.width() - w : corner;
    const int y = edges & Qt::TopEdge ? 0 : edges & Qt::BottomEdge ? size.height() - h : corner;
    return {x, y, w, h};
}

void WindowEdgeGrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemResize(m_edges);
}

BorderlessGlassWindow::BorderlessGlassWindow(bool translucent) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Zelk"));
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    for (const Qt::Edges edges :
         {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge), Qt::Edges(Qt::BottomEdge),
          Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge, Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        new WindowEdgeGrip(edges, this);
}

void BorderlessGlassWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        for (auto* grip : findChildren<WindowEdgeGrip*>(QString(), Qt::FindDirectChildrenOnly))
            grip->setVisible(!isMaximized());
    }
    QWidget::changeEvent(event);
}

void BorderlessGlassWindow::closeEvent(QCloseEvent* event) {
    // Its owner decides what follows (the window's process ends).
    event->accept();
    Q_EMIT closing();
}

void BorderlessGlassWindow::resizeEvent(QResizeEvent* event) {
    arrangeChildren();
    QWidget::resizeEvent(event);
}

void BorderlessGlassWindow::arrangeChildren() {
    for (QObject* child : children()) {
        if (auto* strip = qobject_cast<WindowDragStrip*>(child))
            strip->setGeometry(0, 0, std::max(0, width() - WindowDragStrip::buttonsWidth), WindowDragStrip::height);
        else if (auto* grip = qobject_cast<WindowEdgeGrip*>(child))
            grip->setGeometry(WindowEdgeGrip::rectFor(grip->edges(), size()));
        else if (auto* w = qobject_cast<QWidget*>(child))
            w->setGeometry(rect());
    }
    // Above the page: the strip, then the grips over the strip's top edge.
    for (QObject* child : children()) {
        if (auto* strip = qobject_cast<WindowDragStrip*>(child))
            strip->raise();
    }
    for (QObject* child : children()) {
        if (auto* grip = qobject_cast<WindowEdgeGrip*>(child))
            grip->raise();
    }
}

MainWindowController::MainWindowController(bool translucent, WebHostView::Handlers handlers, std::optional<QString> pageDirectory,
                                           QObject* parent)
    : QObject(parent), m_translucent(translucent), m_handlers(std::move(handlers)), m_pageDirectory(std::move(pageDirectory)) {}

MainWindowController::~MainWindowController() { delete m_window; }

std::optional<bool> MainWindowController::forcedDark() {
    const QByteArray v = qgetenv("ZELK_APPEARANCE");
    if (v == "dark")
        return true;
    if (v == "light")
        return false;
    return std::nullopt;
}

bool MainWindowController::isOpen() const { return m_window && m_window->isVisible(); }

std::pair<QSize, QSize> MainWindowController::fittedSizes(QSize available) {
    if (available.isEmpty())
        return {contentSize, minimumSize};
    return {contentSize.boundedTo(available), minimumSize.boundedTo(available)};
}

void MainWindowController::createWindow() {
    m_window = new BorderlessGlassWindow(m_translucent);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const auto [size, smallest] = fittedSizes(available.size());
    m_window->setMinimumSize(smallest);
    m_window->resize(size);
    m_glass = new WebWindowGlass(m_translucent, m_window);
    if (screen) {
        QRect frame(QPoint(), size);
        frame.moveCenter(available.center());
        m_window->move(frame.topLeft());
    }
    connect(m_window, &BorderlessGlassWindow::closing, this, &MainWindowController::closed);
    applyDark();
}

void MainWindowController::setDark(bool dark) {
    m_dark = dark;
    applyDark();
}

void MainWindowController::applyDark() {
    if (m_glass)
        m_glass->setDark(forcedDark().value_or(m_dark));
}

void MainWindowController::show() {
    if (!m_window)
        createWindow();
    if (!m_host) {
        m_host = new WebHostView(m_handlers, m_pageDirectory, m_window);
        m_strip = new WindowDragStrip(m_window);
        m_window->arrangeChildren();
        m_host->show();
    }
    // Brought back from the taskbar as it was: a maximised window stays maximised.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainWindowController::close() {
    if (m_window)
        m_window->close();
}

void MainWindowController::minimize() {
    if (m_window)
        m_window->showMinimized();
}

void MainWindowController::zoom() {
    if (m_window)
        m_window->isMaximized() ? m_window->showNormal() : m_window->showMaximized();
}

} // namespace zelk
