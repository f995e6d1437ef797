#include "platform/linux/x11_overlay_windows.h"

#include "platform/linux/x11_windows.h"

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Xlib's event-type macro would hide QEvent::Expose.
#undef Expose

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

void sendState(Display* dpy, Window id, const char* message, long first, long second = 0, long third = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(dpy, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = 2; // source: a pager, obeyed without further checks
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// A window hidden and shown again at once can be mapped before the window
// manager has finished withdrawing it; withdrawing deletes the state and
// workspace just set for the new mapping. Once the window is on screen it is
// managed, and the hints are asked for again the way a pager asks.
class HintsOnExpose final : public QObject {
public:
    using QObject::QObject;
    bool pending = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !pending || !window->isExposed())
            return false;
        pending = false;
        Display* dpy = x11::display();
        if (!dpy)
            return false;
        const Window id = window->winId();
        const auto atom = [dpy](const char* name) { return long(XInternAtom(dpy, name, False)); };
        constexpr long add = 1;
        sendState(dpy, id, "_NET_WM_STATE", add, atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER"));
        sendState(dpy, id, "_NET_WM_STATE", add, atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_STATE_STICKY"));
        sendState(dpy, id, "_NET_WM_DESKTOP", long(0xFFFFFFFF));
        XFlush(dpy);
        return false;
    }
};

void reassertWhenShown(QWindow& window) {
    // Found by name: without a meta-object of its own, a lookup by type would match any child.
    static const QString name = QStringLiteral("zelk-overlay-hints");
    auto* filter = static_cast<HintsOnExpose*>(window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    if (!filter) {
        filter = new HintsOnExpose(&window);
        filter->setObjectName(name);
        window.installEventFilter(filter);
    }
    filter->pending = true;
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
    reassertWhenShown(window);
}

void X11OverlayWindows::preparePanel(QWindow& window) {
    Display* dpy = x11::display();
    if (!dpy)
        return;
    const Window id = window.winId();
    // A utility window may take the focus; a notification would not be given it.
    setAtoms(dpy, id, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_UTILITY"});
    setFloating(dpy, id);
    reassertWhenShown(window);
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
