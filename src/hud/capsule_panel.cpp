#include "hud/capsule_panel.h"

#include "core/settings.h"
#include "core/timer.h"
#include "hud/caption_line.h"
#include "platform/overlay_windows.h"
#include "session/app_state.h"

#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace zelk {

namespace P = CapsulePlacement;

namespace {
const QUrl capsuleSource(QStringLiteral("qrc:/zelk/qml/CapsuleView.qml"));
const QUrl hubSource(QStringLiteral("qrc:/zelk/qml/HubOverlayView.qml"));
// The opaque colour behind the pill when nothing can blend it with the desktop.
const QColor opaqueBackground(QStringLiteral("#26262b"));

constexpr Qt::WindowFlags overlayFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

QRegion roundedRegion(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}
} // namespace

CapsulePanel::CapsulePanel(AppState& state, OverlayWindows& overlays, Clock& clock, QObject* parent)
    : QObject(parent), m_state(state), m_overlays(overlays), m_clock(clock), m_hub(clock),
      m_view(state, m_geometry, m_hub, clock) {
    m_hub.onLayout = [this] { applyHubState(); };
    QObject::connect(&m_hub, &CapsuleHub::modeStampChanged, this, &CapsulePanel::updateHubFocus);
}

CapsulePanel::~CapsulePanel() {
    m_hub.onLayout = nullptr;
    m_geometry.onHeightChange = nullptr;
    m_hubHideTask.cancel();
    // Views first: their bindings read the hub and the geometry.
    m_hubWindow.reset();
    m_panel.reset();
}

void CapsulePanel::connect(std::function<void(PolishMode)> onModeSelect, std::function<PolishMode()> currentMode) {
    m_hub.onModeSelect = std::move(onModeSelect);
    m_hub.currentMode = std::move(currentMode);
    m_view.refresh();
}

bool CapsulePanel::isVisible() const { return m_panel && m_panel->isVisible(); }

QScreen* CapsulePanel::targetScreen() const {
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? QGuiApplication::primaryScreen() : screens.first();
}

BottomLeftCoordinates CapsulePanel::coordinates() const {
    const QScreen* first = targetScreen();
    return BottomLeftCoordinates(first ? first->geometry().y() + first->geometry().height() : 0);
}

void CapsulePanel::makePanel() {
    if (m_panel)
        return;
    // The panels' pickers and editors follow the dark palette they set.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    static const int captionLineType = qmlRegisterType<CaptionLine>("Zelk.Hud", 1, 0, "CaptionLine");
    Q_UNUSED(captionLineType);
    m_engine = std::make_unique<QQmlEngine>();
    auto* context = m_engine->rootContext();
    context->setContextProperty(QStringLiteral("appState"), &m_state);
    context->setContextProperty(QStringLiteral("hub"), &m_hub);
    context->setContextProperty(QStringLiteral("geometry"), &m_geometry);
    context->setContextProperty(QStringLiteral("view"), &m_view);
    context->setContextProperty(QStringLiteral("panel"), this);

    m_composited = m_overlays.compositing();
    Q_EMIT compositedChanged();
    auto makeWindow = [this] {
        auto window = std::make_unique<QQuickView>(m_engine.get(), nullptr);
        window->setFlags(overlayFlags);
        window->setProperty("_q_showWithoutActivating", true);
        if (m_composited) {
            QSurfaceFormat format = window->format();
            format.setAlphaBufferSize(8);
            window->setFormat(format);
            window->setColor(Qt::transparent);
        } else {
            window->setColor(opaqueBackground);
        }
        window->create();
        return window;
    };
    m_panel = makeWindow();
    m_panel->setTitle(QStringLiteral("Zelk capsule"));
    m_panel->setResizeMode(QQuickView::SizeRootObjectToView);
    m_hubWindow = makeWindow();
    m_hubWindow->setTitle(QStringLiteral("Zelk hub"));
    m_hubWindow->setResizeMode(QQuickView::SizeRootObjectToView);
}

void CapsulePanel::makeHubWindow() {
    makePanel();
    if (!m_hubWindow->source().isEmpty())
        return;
    m_hubWindow->setSource(hubSource);
    // The content changes size with the panel it shows (and an editor appearing): follow it.
    if (auto* root = m_hubWindow->rootObject()) {
        for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged})
            QObject::connect(root, signal, this, [this] {
                if (m_hubWindow->isVisible())
                    placeHub();
                updateMasks();
            });
    }
}

void CapsulePanel::show() {
    QScreen* screen = targetScreen();
    if (!screen)
        return;
    m_screenWidth = screen->geometry().width();
    m_view.setScreenWidth(m_screenWidth);

    // The state may have been set before this show (an error, a receipt): size
    // the reset pill for it at once, not only on the state's next change.
    m_geometry.onHeightChange = nullptr;
    m_geometry.reset();
    m_view.refresh();
    m_view.applyStateSize();
    m_geometry.onHeightChange = [this](double height) { applyPillHeight(height); };

    m_hidePending = false;
    m_hub.collapse();
    hideHub();

    const double width = P::windowWidth(m_screenWidth);
    makePanel();
    m_panel->setSource(QUrl());
    m_panel->setSource(capsuleSource);
    if (auto* pill = m_panel->rootObject() ? m_panel->rootObject()->findChild<QQuickItem*>(QStringLiteral("pill")) : nullptr) {
        for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
            QObject::connect(pill, signal, this, &CapsulePanel::updateMasks);
    }

    P::migrateSavedOrigin(Settings::defaults());

    const auto coords = coordinates();
    QList<QRectF> frames;
    for (const QScreen* s : QGuiApplication::screens())
        frames << coords.fromQt(QRectF(s->availableGeometry()));
    const QRectF visible = coords.fromQt(QRectF(screen->availableGeometry()));
    const QPointF origin = P::origin(visible, frames, Settings::capsuleOrigin(), width);
    const QRectF frame(origin, QSizeF(width, P::windowHeightFor(m_geometry.height())));
    m_hub.setHoverArmed(P::hoverArmed(frame, coords.fromQt(QPointF(QCursor::pos()))));

    setFrame(coords.toQt(frame).toRect());
    updateMasks();
    mapAsOverlay(*m_panel);
    m_panel->raise();
}

// The window manager drops a window's workspace and state hints when it is
// hidden (withdrawn): give them again before every mapping, or the window
// comes back on the current workspace only.
void CapsulePanel::mapAsOverlay(QQuickView& window) {
    if (!window.isVisible())
        m_overlays.prepare(window);
    window.show();
}

void CapsulePanel::setFrame(const QRect& frame) {
    m_frame = frame;
    m_panel->setGeometry(frame);
}

void CapsulePanel::hide() {
    if (!m_hub.isFolded()) {
        m_hidePending = true;
        return;
    }
    m_hidePending = false;
    m_hub.collapse();
    hideHub();
    if (m_panel) {
        m_panel->hide();
        m_panel->setSource(QUrl());
    }
}

void CapsulePanel::beginDrag() {
    if (!isVisible())
        return;
    m_dragCursor = QCursor::pos();
    m_dragWindow = m_frame.topLeft();
}

void CapsulePanel::dragMoved() {
    if (!isVisible())
        return;
    // From the drag's start: the window's own position may lag behind the window manager.
    const QPoint target = m_dragWindow + (QCursor::pos() - m_dragCursor);
    if (target == m_frame.topLeft())
        return;
    setFrame(QRect(target, m_frame.size()));
    if (m_hubWindow && m_hubWindow->isVisible())
        placeHub();
    // Stored in bottom-left coordinates: the window's lower-left corner.
    const QRectF bottomLeft = coordinates().fromQt(QRectF(m_frame));
    Settings::defaults().setValue(Settings::Key::capsuleOrigin, QJsonArray{bottomLeft.x(), bottomLeft.y()});
}

void CapsulePanel::popupChanged(QObject* popup, bool open) {
    m_openPopups.removeAll(popup);
    m_openPopups.removeAll(nullptr);
    if (open && popup)
        m_openPopups.append(popup);
}

bool CapsulePanel::closePopup() {
    bool closed = false;
    // Closing reports back through popupChanged: work on a copy.
    for (const QPointer<QObject>& popup : QList(m_openPopups)) {
        if (popup)
            closed = QMetaObject::invokeMethod(popup, "close") || closed;
    }
    m_openPopups.clear();
    return closed;
}

void CapsulePanel::applyHubState() {
    updateHubFocus();
    if (m_hidePending && m_hub.isFolded()) {
        m_hubHideTask.cancel();
        hide();
        return;
    }
    if (!isVisible())
        return;
    if (!m_hub.isFolded()) {
        m_hubHideTask.cancel();
        showHub();
    } else {
        retractHub();
    }
}

void CapsulePanel::placeHub() {
    auto* root = m_hubWindow->rootObject();
    if (!root)
        return;
    const QSizeF size(std::ceil(root->implicitWidth()), std::ceil(root->implicitHeight()));
    if (size.width() <= 1 || size.height() <= 1)
        return;
    const auto coords = coordinates();
    const QRectF capsule = coords.fromQt(QRectF(m_frame));
    m_hubWindow->setGeometry(coords.toQt(P::hubFrame(capsule, size)).toRect());
}

void CapsulePanel::showHub() {
    makeHubWindow();
    placeHub();
    if (m_hubWindow->transientParent() != m_panel.get())
        m_hubWindow->setTransientParent(m_panel.get());
    updateHubFocus();
    updateMasks();
    mapAsOverlay(*m_hubWindow);
    m_hubWindow->raise();
    m_hubShowsFan = !m_hub.panel();
    m_hub.setFanRevealed(m_hubShowsFan);
    // The content may grow after its first layout.
    QTimer::singleShot(0, this, [this, token = m_lifetime.token()] {
        if (!token.isCancelled() && m_hubWindow && m_hubWindow->isVisible())
            placeHub();
    });
}

void CapsulePanel::retractHub() {
    m_hubHideTask.cancel();
    if (m_hubShowsFan && m_hubWindow && m_hubWindow->isVisible()) {
        // The fan's folding animation plays meanwhile.
        m_hubHideTask = after(
            m_clock, hubHideDelay, [this] { hideHub(); }, m_lifetime.token());
        return;
    }
    hideHub();
}

void CapsulePanel::hideHub() {
    m_hubHideTask.cancel();
    // A drop-down left open would come back with the panel.
    closePopup();
    m_hub.setFanRevealed(false);
    m_hubShowsFan = false;
    if (m_hubWindow) {
        m_hubWindow->hide();
        m_hubWindow->setTransientParent(nullptr);
    }
}

void CapsulePanel::applyPillHeight(double height) {
    if (!isVisible())
        return;
    const double windowHeight = P::windowHeightFor(height);
    if (std::abs(m_frame.height() - windowHeight) <= 0.5)
        return;
    // Bottom-left origin kept: the window grows upwards.
    const auto coords = coordinates();
    QRectF bottomLeft = coords.fromQt(QRectF(m_frame));
    bottomLeft.setHeight(windowHeight);
    setFrame(coords.toQt(bottomLeft).toRect());
    if (!m_hub.isFolded())
        showHub();
}

// Only a panel with a text editor may take the keyboard, and only while open.
void CapsulePanel::updateHubFocus() {
    if (!m_hubWindow)
        return;
    const auto panel = m_hub.panel();
    const bool editor = (panel == CapsuleHub::Panel::modes && m_hub.currentMode() == PolishMode::custom) ||
                        (panel == CapsuleHub::Panel::tones && m_view.storedTone() == rawValue(ToneLevel::custom));
    m_hubWindow->setFlag(Qt::WindowDoesNotAcceptFocus, !editor);
}

void CapsulePanel::updateMasks() {
    if (m_composited || !m_panel)
        return;
    // Without a compositor the window's transparent parts would be black: cut the window to its shapes.
    if (auto* pill = m_panel->rootObject() ? m_panel->rootObject()->findChild<QQuickItem*>(QStringLiteral("pill")) : nullptr) {
        const QRectF rect(pill->x(), pill->y(), pill->width(), pill->height());
        m_panel->setMask(roundedRegion(rect, std::min(rect.height() / 2, 22.0)));
    }
    if (auto* root = m_hubWindow ? m_hubWindow->rootObject() : nullptr) {
        const QRectF rect(0, 0, root->implicitWidth(), root->implicitHeight());
        m_hubWindow->setMask(roundedRegion(rect, root->property("radius").toDouble()));
    }
}

} // namespace zelk
