#include "platform/linux/wayland_virtual_keys.h"

#include "core/log.h"
#include "core/texts/delivery.h"
#include "core/ui_text.h"
#include "platform/linux/wayland_connection.h"

#include <QElapsedTimer>

#include <sys/mman.h>
#include <unistd.h>

#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

namespace zelk {

namespace {
// The protocol's key states and keymap format (those of wl_keyboard).
constexpr uint32_t released = 0, pressed = 1;
constexpr uint32_t keymapFormatXkbV1 = 1;
// XKB key codes are evdev codes plus 8.
constexpr uint32_t evdevOffset = 8;
} // namespace

struct WaylandVirtualKeys::Keyboard {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    uint32_t controlMask = 0;
    uint32_t shiftMask = 0;
    QElapsedTimer clock;

    ~Keyboard() {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        if (seat)
            wl_seat_destroy(seat);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }

    // The key code that gives `keysym` without modifiers on the first layout.
    std::optional<uint32_t> keyFor(xkb_keysym_t keysym) const {
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap); kc <= xkb_keymap_max_keycode(keymap); ++kc) {
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, kc, 0, 0, &syms);
            for (int i = 0; i < n; ++i) {
                if (syms[i] == keysym)
                    return kc - evdevOffset;
            }
        }
        return std::nullopt;
    }

    void key(uint32_t code, uint32_t state) { zwp_virtual_keyboard_v1_key(keyboard, uint32_t(clock.elapsed()), code, state); }
};

WaylandVirtualKeys::WaylandVirtualKeys(WaylandConnection& wayland, std::function<bool()> clipboardReady,
                                       std::function<bool()> terminalFocused)
    : m_wayland(wayland), m_clipboardReady(std::move(clipboardReady)), m_terminalFocused(std::move(terminalFocused)) {
    auto k = std::make_unique<Keyboard>();
    k->seat = static_cast<wl_seat*>(wayland.bind(&wl_seat_interface, 1));
    k->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(wayland.bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    if (!k->seat || !k->manager)
        return;
    k->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    k->keymap = k->context ? xkb_keymap_new_from_names(k->context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!k->keymap) {
        qCWarning(Log::app) << "无法生成键盘映射：虚拟键盘不可用";
        return;
    }
    k->controlMask = 1u << xkb_keymap_mod_get_index(k->keymap, XKB_MOD_NAME_CTRL);
    k->shiftMask = 1u << xkb_keymap_mod_get_index(k->keymap, XKB_MOD_NAME_SHIFT);
    char* text = xkb_keymap_get_as_string(k->keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text)
        return;
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("zelk-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
    free(text);
    if (!written) {
        if (fd >= 0)
            close(fd);
        return;
    }
    k->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(k->manager, k->seat);
    zwp_virtual_keyboard_v1_keymap(k->keyboard, keymapFormatXkbV1, fd, uint32_t(size));
    close(fd);
    k->clock.start();
    if (!wayland.roundtrip())
        return;
    m_keyboard = std::move(k);
}

WaylandVirtualKeys::~WaylandVirtualKeys() {
    m_keyboard.reset();
    m_wayland.flush();
}

bool WaylandVirtualKeys::isAvailable() const { return m_keyboard != nullptr; }

bool WaylandVirtualKeys::postPaste() {
    m_clipboardUnread = m_clipboardReady && !m_clipboardReady();
    if (m_clipboardUnread) {
        qCWarning(Log::app) << "剪贴板内容未到达 Wayland 应用：不发送粘贴键";
        return false;
    }
    return postChord(XKB_KEY_v);
}

bool WaylandVirtualKeys::postCopy() {
    m_clipboardUnread = false;
    return postChord(XKB_KEY_c);
}

QString WaylandVirtualKeys::refusalReason() const {
    return m_clipboardUnread ? uiText(txt::delivery::clipboardUnread) : SyntheticKeys::refusalReason();
}

bool WaylandVirtualKeys::postChord(unsigned keysym) {
    if (!m_keyboard)
        return false;
    Keyboard& k = *m_keyboard;
    const bool terminal = m_terminalFocused && m_terminalFocused();
    const auto control = k.keyFor(XKB_KEY_Control_L);
    const auto shift = k.keyFor(XKB_KEY_Shift_L);
    const auto key = k.keyFor(keysym);
    if (!control || !key || (terminal && !shift))
        return false;
    // The modifier state is sent with the keys: clients take it from the
    // modifiers event, not from the keys that make it.
    const uint32_t held = k.controlMask | (terminal ? k.shiftMask : 0);
    k.key(*control, pressed);
    if (terminal)
        k.key(*shift, pressed);
    zwp_virtual_keyboard_v1_modifiers(k.keyboard, held, 0, 0, 0);
    k.key(*key, pressed);
    k.key(*key, released);
    if (terminal)
        k.key(*shift, released);
    k.key(*control, released);
    zwp_virtual_keyboard_v1_modifiers(k.keyboard, 0, 0, 0, 0);
    return m_wayland.roundtrip();
}

QString NoSyntheticKeys::refusalReason() const { return uiText(txt::delivery::noKeystrokes); }

} // namespace zelk
