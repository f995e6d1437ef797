#include "webwindow/main_window.h"

#include "webwindow/web_host_view.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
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

void WindowDragStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

void WindowDragStrip::mouseDoubleClickEvent(QMouseEvent*) {
    QWidget* w = window();
    w->isMaximized() ? w->showNormal() : w->showMaximized();
}

BorderlessGlassWindow::BorderlessGlassWindow(bool translucent) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Zelk"));
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
}

void BorderlessGlassWindow::closeEvent(QCloseEvent* event) {
    // Its owner decides what follows (the window's process ends).
    event->accept();
    Q_EMIT closing();
}

void BorderlessGlassWindow::resizeEvent(QResizeEvent* event) {
    for (QObject* child : children()) {
        if (auto* strip = qobject_cast<WindowDragStrip*>(child))
            strip->setGeometry(0, 0, std::max(0, width() - WindowDragStrip::buttonsWidth), WindowDragStrip::height);
        else if (auto* w = qobject_cast<QWidget*>(child))
            w->setGeometry(rect());
    }
    for (QObject* child : children()) {
        if (auto* strip = qobject_cast<WindowDragStrip*>(child))
            strip->raise();
    }
    QWidget::resizeEvent(event);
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

void MainWindowController::createWindow() {
    m_window = new BorderlessGlassWindow(m_translucent);
    m_window->setMinimumSize(minimumSize);
    m_window->resize(contentSize);
    m_glass = new WebWindowGlass(m_translucent, m_window);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), contentSize);
        frame.moveCenter(screen->availableGeometry().center());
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
        m_host->setGeometry(m_window->rect());
        m_strip = new WindowDragStrip(m_window);
        m_strip->setGeometry(0, 0, std::max(0, m_window->width() - WindowDragStrip::buttonsWidth), WindowDragStrip::height);
        m_host->show();
        m_strip->raise();
    }
    m_window->showNormal();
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
