#pragma once

#include "core/texts/delivery.h"
#include "core/ui_text.h"

#include <QString>

namespace zelk {

// Synthetic keystrokes delivered to whatever has the keyboard focus.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys() = default;
    // The paste keystroke of the focused window (Ctrl+V; Ctrl+Shift+V in a
    // terminal); false when it could not be posted.
    virtual bool postPaste() = 0;
    // The copy keystroke, chosen the same way (Ctrl+C / Ctrl+Shift+C).
    virtual bool postCopy() = 0;
    // Why a paste was not posted, for the user: the text stays on the clipboard.
    virtual QString refusalReason() const { return uiText(txt::delivery::pasteRefused); }
};

} // namespace zelk
