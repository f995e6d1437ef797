#include "hud/rewrite_panel_window.h"

#include "hud/capsule_geometry.h"
#include "platform/overlay_windows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QScreen>

#include <cmath>

namespace zelk {

namespace {
const QUrl viewSource(QStringLiteral("qrc:/zelk/qml/RewritePanelView.qml"));
const QColor opaqueBackground(QStringLiteral("#1c1c1e"));
constexpr double cardRadius = 28;

// Unlike the capsule's overlays this one accepts the focus.
constexpr Qt::WindowFlags panelFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

QScreen* firstScreen() {
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QGuiApplication::primaryScreen() : screens.first();
}
} // namespace

RewritePanelWindow::RewritePanelWindow(OverlayWindows& overlays, Clock& clock, QObject* parent)
    : QObject(parent), m_overlays(overlays), m_model(clock) {
    // Looked up at each use: the controller installs its handlers after creating the panel.
    m_model.actions.replace = [this] {
        if (onReplace)
            onReplace();
    };
    m_model.actions.copy = [this] {
        if (onCopy)
            onCopy();
    };
    m_model.actions.append = [this] {
        if (onAppend)
            onAppend();
    };
    m_model.actions.discard = [this] {
        if (onDiscard)
            onDiscard();
    };
    m_model.actions.iterate = [this] {
        if (onIterate)
            onIterate();
    };
    m_model.actions.retarget = [this](const QString& language) {
        if (onRetarget)
            onRetarget(language);
    };
}

RewritePanelWindow::~RewritePanelWindow() {
    QObject::disconnect(m_focusOnDraw);
    removeKeyMonitor();
    m_model.stopReveal();
    // The view first: its bindings read the model.
    m_window.reset();
}

QString RewritePanelWindow::fontFamily() const { return CapsuleMetrics::captionFont().family(); }

void RewritePanelWindow::open(const QString& original, const QString& instruction, const std::optional<QString>& targetLanguage) {
    m_model.open(original, instruction, targetLanguage);
    show();
}

void RewritePanelWindow::beginRound(const QString& instruction, const std::optional<QString>& targetLanguage) {
    m_model.beginRound(instruction, targetLanguage);
    if (!isVisible())
        show();
}

void RewritePanelWindow::stream(const QString& partial) { m_model.stream(partial); }

void RewritePanelWindow::deliver(const QString& result) { m_model.deliver(result); }

void RewritePanelWindow::fail(const QString& message) {
    m_model.fail(message);
    if (!isVisible())
        show();
}

void RewritePanelWindow::setListening(bool on) { m_model.setListening(on); }

void RewritePanelWindow::close() {
    m_model.stopReveal();
    removeKeyMonitor();
    QObject::disconnect(m_focusOnDraw);
    if (m_window)
        m_window->hide();
}

bool RewritePanelWindow::isVisible() const { return m_window && m_window->isVisible(); }

QPoint RewritePanelWindow::homePosition(const QRect& available, int width) {
    const int x = int(std::lround(available.x() + available.width() / 2.0 - width * 0.5));
    const int y = available.y() + available.height() - bottomOffset - windowHeight;
    return {x, y};
}

void RewritePanelWindow::makeWindow() {
    if (m_window)
        return;
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->rootContext()->setContextProperty(QStringLiteral("panelModel"), &m_model);
    m_engine->rootContext()->setContextProperty(QStringLiteral("panel"), this);

    m_composited = m_overlays.compositing();
    Q_EMIT compositedChanged();
    m_window = std::make_unique<QQuickView>(m_engine.get(), nullptr);
    m_window->setFlags(panelFlags);
    m_window->setTitle(QStringLiteral("Zelk rewrite"));
    if (m_composited) {
        QSurfaceFormat format = m_window->format();
        format.setAlphaBufferSize(8);
        m_window->setFormat(format);
        m_window->setColor(Qt::transparent);
    } else {
        m_window->setColor(opaqueBackground);
    }
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->resize(windowWidth, windowHeight);
    m_window->create();
    m_overlays.preparePanel(*m_window);
    m_window->setSource(viewSource);
    if (auto* root = m_window->rootObject())
        QObject::connect(root, &QQuickItem::implicitWidthChanged, this, &RewritePanelWindow::growToContent);
    updateMask();
}

int RewritePanelWindow::contentWidth() const {
    auto* root = m_window ? m_window->rootObject() : nullptr;
    if (!root)
        return windowWidth;
    return std::max(windowWidth, int(std::ceil(root->implicitWidth())));
}

// Labels that grow while the panel is up widen it about its centre; it never shrinks while shown.
void RewritePanelWindow::growToContent() {
    if (!isVisible())
        return;
    const int width = contentWidth();
    if (width <= m_window->width())
        return;
    const QRect now = m_window->geometry();
    m_window->setGeometry(now.x() - (width - now.width()) / 2, now.y(), width, windowHeight);
    updateMask();
}

void RewritePanelWindow::show() {
    makeWindow();
    m_model.refreshLanguage();
    if (!m_window->isVisible()) {
        // A panel that is already up keeps its place, also where the user dragged it.
        const int width = contentWidth();
        if (QScreen* screen = firstScreen())
            m_window->setGeometry(QRect(homePosition(screen->availableGeometry(), width), QSize(width, windowHeight)));
        else
            m_window->resize(width, windowHeight);
        updateMask();
        m_window->show();
    }
    m_window->raise();
    takeFocusOnceDrawn();
    installKeyMonitor();
}

// The window manager only focuses a mapped window: ask once the first frame is on screen.
void RewritePanelWindow::takeFocusOnceDrawn() {
    if (m_window->isActive())
        return;
    if (m_window->isExposed()) {
        m_overlays.focus(*m_window);
        return;
    }
    QObject::disconnect(m_focusOnDraw);
    m_focusOnDraw = QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, this, [this] {
        QObject::disconnect(m_focusOnDraw);
        if (m_window->isVisible() && !m_window->isActive())
            m_overlays.focus(*m_window);
    });
}

void RewritePanelWindow::installKeyMonitor() {
    if (m_keyMonitor)
        return;
    m_window->installEventFilter(this);
    m_keyMonitor = true;
}

void RewritePanelWindow::removeKeyMonitor() {
    if (!m_keyMonitor)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_keyMonitor = false;
}

bool RewritePanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return m_model.handleKey(key->key(), key->modifiers());
    }
    return QObject::eventFilter(watched, event);
}

void RewritePanelWindow::beginDrag() {
    if (!isVisible())
        return;
    m_dragCursor = QCursor::pos();
    m_dragWindow = m_window->position();
}

void RewritePanelWindow::dragMoved() {
    if (!isVisible())
        return;
    // From the drag's start: the window's own position may lag behind the window manager.
    const QPoint target = m_dragWindow + (QCursor::pos() - m_dragCursor);
    if (target != m_window->position())
        m_window->setPosition(target);
}

void RewritePanelWindow::updateMask() {
    if (m_composited)
        return;
    // Without a compositor transparent pixels are black: cut the window to the card.
    QPainterPath path;
    path.addRoundedRect(QRectF(shadowMargin, shadowMargin, m_window->width() - 2 * shadowMargin, cardHeight), cardRadius,
                        cardRadius);
    m_window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace zelk
