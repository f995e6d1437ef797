#pragma once

class QWindow;

namespace zelk {

// Floating windows that stay above the others: overlays that never take the
// keyboard focus (the capsule and its hub), and panels that take it while they
// are shown (the rewrite panel). Main thread only.
class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;
    // Marks `window` (created but never shown) as an overlay for the window
    // manager: above normal windows, on every workspace, not in the taskbar or
    // pager. Must run before the first show.
    virtual void prepare(QWindow& window) = 0;
    // The same for a panel that takes the keyboard focus while it is shown.
    virtual void preparePanel(QWindow& window) = 0;
    // Gives the shown, mapped `window` the keyboard focus, as a click on it
    // would; the window manager's focus-stealing rules do not apply.
    virtual void focus(QWindow& window) = 0;
    // Whether a compositing manager blends translucent windows with what is
    // behind them; without one, transparent pixels are drawn black.
    virtual bool compositing() = 0;
};

} // namespace zelk
