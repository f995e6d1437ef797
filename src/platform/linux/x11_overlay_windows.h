#pragma once

#include "platform/overlay_windows.h"

namespace zelk {

// EWMH properties set through Xlib before the window is mapped (Qt keeps state
// atoms it finds there and has no API for skip-taskbar or sticky), and asked
// for again once it is on screen; a
// compositor is running when the _NET_WM_CM_S<screen> selection has an owner.
class X11OverlayWindows final : public OverlayWindows {
public:
    void prepare(QWindow& window) override;
    void preparePanel(QWindow& window) override;
    void focus(QWindow& window) override;
    bool compositing() override;
};

} // namespace zelk
