#include "platform/linux/x11_overlay_windows.h"

#include "platform/linux/x11_windows.h"

#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zelk {

namespace {
void setAtoms(Display* dpy, Window window, const char* property, std::initializer_list<const char*> names) {
    std::vector<Atom> atoms;
    for (const char* name : names)
        atoms.push_back(XInternAtom(dpy, name, False));
    XChangeProperty(dpy, window, XInternAtom(dpy, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
}

void setFloating(Display* dpy, Window id) {
    setAtoms(dpy, id, "_NET_WM_STATE",
             {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"});
    const unsigned long allDesktops = 0xFFFFFFFF;
    XChangeProperty(dpy, id, XInternAtom(dpy, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&allDesktops), 1);
    // Our connection is not Qt's: make sure the server has the properties before Qt maps the window.
    XSync(dpy, False);
}
} // namespace

void X11OverlayWindows::prepare(QWindow& window) {
    Display* dpy = x11::display();
    if (!dpy)
        return;
    const Window id = window.winId();
    // Notification first: wlroots' XWayland then never focuses it; utility for the rest.
    setAtoms(dpy, id, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_UTILITY"});
    setFloating(dpy, id);
}

void X11OverlayWindows::preparePanel(QWindow& window) {
    Display* dpy = x11::display();
    if (!dpy)
        return;
    const Window id = window.winId();
    // A utility window may take the focus; a notification would not be given it.
    setAtoms(dpy, id, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_UTILITY"});
    setFloating(dpy, id);
}

void X11OverlayWindows::focus(QWindow& window) {
    // As a pager asks: the hotkey that opened the panel went to our grab, not to
    // Qt, so Qt's own request would carry a stale user time and be refused.
    x11::activateWindow(x11::display(), window.winId());
}

bool X11OverlayWindows::compositing() {
    Display* dpy = x11::display();
    if (!dpy)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    return x11::selectionOwner(dpy, name.constData()) != 0;
}

} // namespace zelk
