#pragma once

#include "platform/synthetic_keys.h"

#include <functional>
#include <memory>

namespace zelk {

class WaylandConnection;

// Paste and copy keystrokes through the wlroots virtual-keyboard protocol: a
// keyboard of our own whose keymap is the user's (XKB_DEFAULT_* or the
// system's), so the chord uses the key that carries "v" or "c" on the
// user's layout. `clipboardReady` is asked before a paste: a clipboard that
// Wayland clients would not read makes the paste refused. In a terminal
// (`terminalFocused`) the chords take Shift.
class WaylandVirtualKeys final : public SyntheticKeys {
public:
    WaylandVirtualKeys(WaylandConnection& wayland, std::function<bool()> clipboardReady, std::function<bool()> terminalFocused);
    ~WaylandVirtualKeys() override;

    bool isAvailable() const;
    bool postPaste() override;
    bool postCopy() override;
    QString refusalReason() const override;

    struct Keyboard; // the protocol objects and keymap, kept out of this header

private:
    bool postChord(unsigned keysym);

    WaylandConnection& m_wayland;
    std::function<bool()> m_clipboardReady;
    std::function<bool()> m_terminalFocused;
    std::unique_ptr<Keyboard> m_keyboard;
    bool m_clipboardUnread = false;
};

// Where no route for synthetic keys exists: nothing is posted, and the
// injector leaves the text on the clipboard saying why.
class NoSyntheticKeys final : public SyntheticKeys {
public:
    bool postPaste() override { return false; }
    bool postCopy() override { return false; }
    QString refusalReason() const override;
};

} // namespace zelk
