#pragma once

#include "core/vocabulary.h"

#include <functional>

namespace zelk {

// The floating capsule as the dictation controller drives it. The window itself
// lives in hud/; the controller never waits for it.
class Capsule {
public:
    virtual ~Capsule() = default;

    // Shows (or re-shows) the capsule for a new session or a result.
    virtual void show() = 0;
    // Hides it, or defers hiding while the user works with the hub.
    virtual void hide() = 0;
    // Closes a drop-down open in the hub's panels and answers whether one was
    // open: Escape closes it before it cancels the session.
    virtual bool closePopup() { return false; }
    // Installs the hub's mode handlers; called once by the controller.
    // `onModeSelect` receives the mode the user picked; `currentMode` answers the
    // mode the hub marks as chosen.
    virtual void connect(std::function<void(PolishMode)> onModeSelect, std::function<PolishMode()> currentMode) = 0;
};

} // namespace zelk
