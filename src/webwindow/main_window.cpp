#include "webwindow/main_window.h"

#include "mainwindow/main_router.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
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
    // Hidden, not destroyed: the next show reuses it.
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

MainWindowController::MainWindowController(MainDeps deps, std::optional<QString> pageDirectory, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_pageDirectory(std::move(pageDirectory)) {
    connect(m_deps.router, &MainRouter::crystalDarkChanged, this, &MainWindowController::applyDark);
}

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
    const bool translucent = !m_deps.services.hasCompositor || m_deps.services.hasCompositor();
    m_window = new BorderlessGlassWindow(translucent);
    m_window->setMinimumSize(minimumSize);
    m_window->resize(contentSize);
    m_glass = new WebWindowGlass(translucent, m_window);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), contentSize);
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    connect(m_window, &BorderlessGlassWindow::closing, this, [this] {
        // The browser and its timer go with the window; the window stays.
        if (m_host)
            m_host->deleteLater();
        m_host = nullptr;
        Q_EMIT closed();
    });
    applyDark();
}

void MainWindowController::applyDark() {
    if (m_glass)
        m_glass->setDark(forcedDark().value_or(m_deps.router->crystalDark()));
}

void MainWindowController::show(std::optional<MainPage> page) {
    if (page && *page != m_deps.router->page())
        m_deps.router->setPage(*page);
    m_deps.history->reload(50);
    m_deps.notes->reload(200);
    if (!m_window)
        createWindow();
    if (!m_host) {
        m_host = new WebHostView(m_deps, m_pageDirectory, m_window);
        m_host->setGeometry(m_window->rect());
        m_strip = m_strip ? m_strip.data() : new WindowDragStrip(m_window);
        m_strip->setGeometry(0, 0, std::max(0, m_window->width() - WindowDragStrip::buttonsWidth), WindowDragStrip::height);
        m_host->show();
        m_strip->raise();
    }
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace zelk
