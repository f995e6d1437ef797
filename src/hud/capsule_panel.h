#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "hud/capsule_geometry.h"
#include "hud/capsule_hub.h"
#include "hud/capsule_view_model.h"
#include "session/capsule.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;
class QQuickView;
class QScreen;

namespace zelk {

class AppState;
class OverlayWindows;

// The floating capsule window and the hub window above it. Neither takes the
// keyboard focus (the hub only while a panel shows a text editor), so the
// dictated text still lands where the user was typing. Positions follow
// bottom-left screen coordinates, converted once in CapsulePlacement.
class CapsulePanel : public QObject, public Capsule {
    Q_OBJECT
    Q_PROPERTY(bool composited READ composited NOTIFY compositedChanged)

public:
    static constexpr Duration hubHideDelay = milliseconds(350);

    CapsulePanel(AppState& state, OverlayWindows& overlays, Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~CapsulePanel() override;

    void show() override;
    void hide() override;
    void connect(std::function<void(PolishMode)> onModeSelect, std::function<PolishMode()> currentMode) override;
    bool closePopup() override;

    CapsuleHub& hub() { return m_hub; }
    CapsuleGeometry& geometry() { return m_geometry; }
    CapsuleViewModel& viewModel() { return m_view; }
    // Null before the first show / first hub use.
    QQuickView* capsuleWindow() const { return m_panel.get(); }
    QQuickView* hubWindow() const { return m_hubWindow.get(); }
    bool isVisible() const;
    bool composited() const { return m_composited; }
    // Where the capsule window was put (Qt coordinates). Its own geometry()
    // reaches this only once the window manager has placed the mapped window.
    QRect frame() const { return m_frame; }

    // A left press on the capsule's background starts a drag; each pointer move
    // follows it and remembers the position (programmatic moves never do).
    Q_INVOKABLE void beginDrag();
    Q_INVOKABLE void dragMoved();
    // A drop-down of the hub's panels opened or closed.
    Q_INVOKABLE void popupChanged(QObject* popup, bool open);

Q_SIGNALS:
    void compositedChanged();

private:
    void makePanel();
    void makeHubWindow();
    void applyHubState();
    void showHub();
    void placeHub();
    void retractHub();
    void hideHub();
    void applyPillHeight(double height);
    void updateHubFocus();
    void updateMasks();
    QScreen* targetScreen() const;
    BottomLeftCoordinates coordinates() const;
    void setFrame(const QRect& frame);
    void mapAsOverlay(QQuickView& window);

    AppState& m_state;
    OverlayWindows& m_overlays;
    Clock& m_clock;
    CapsuleGeometry m_geometry;
    CapsuleHub m_hub;
    CapsuleViewModel m_view;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_panel;
    std::unique_ptr<QQuickView> m_hubWindow;
    bool m_composited = false;
    // The capsule window's frame as last set; the window's own geometry may lag behind the window manager.
    QRect m_frame;
    QPoint m_dragCursor;
    QPoint m_dragWindow;
    bool m_hidePending = false;
    bool m_hubShowsFan = false;
    double m_screenWidth = 0;
    QList<QPointer<QObject>> m_openPopups;
    TaskHandle m_hubHideTask;
    Lifetime m_lifetime;
};

} // namespace zelk
