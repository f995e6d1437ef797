#include "platform/linux/wayland_connection.h"

#include "core/log.h"

#include <QSocketNotifier>

#include <poll.h>
#include <wayland-client.h>

namespace zelk {

namespace {

void onGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
    static_cast<WaylandConnection*>(data)->addGlobal(name, interface, version);
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

} // namespace

WaylandConnection::WaylandConnection(QObject* parent) : QObject(parent) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return;
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return;
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    if (wl_display_roundtrip(m_display) < 0) {
        wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
        m_registry = nullptr;
        m_display = nullptr;
        return;
    }
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WaylandConnection::dispatchEvents);
}

WaylandConnection::~WaylandConnection() {
    delete m_notifier;
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::addGlobal(quint32 name, const char* interface, quint32 version) {
    m_globals.push_back(Global{name, QString::fromLatin1(interface), version});
}

bool WaylandConnection::has(const char* interface) const {
    const QLatin1String wanted(interface);
    for (const Global& g : m_globals) {
        if (g.interface == wanted)
            return true;
    }
    return false;
}

void* WaylandConnection::bind(const wl_interface* interface, quint32 version) {
    if (!m_display)
        return nullptr;
    const QLatin1String wanted(interface->name);
    for (const Global& g : m_globals) {
        if (g.interface == wanted)
            return wl_registry_bind(m_registry, g.name, interface, std::min(g.version, version));
    }
    return nullptr;
}

bool WaylandConnection::roundtrip() { return m_display && wl_display_roundtrip(m_display) >= 0; }

void WaylandConnection::flush() {
    if (m_display)
        wl_display_flush(m_display);
}

void WaylandConnection::dispatchEvents() {
    if (!m_display)
        return;
    // Someone may have read the socket since the notifier fired (a clipboard
    // read dispatches on its own): read only what is there, never block.
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    wl_display_flush(m_display);
    pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
    int result = 0;
    if (poll(&fd, 1, 0) > 0)
        result = wl_display_read_events(m_display);
    else
        wl_display_cancel_read(m_display);
    if (result < 0 || wl_display_dispatch_pending(m_display) < 0) {
        // The compositor went away (or sent us a protocol error): stop listening.
        qCWarning(Log::app) << "Wayland 连接已断开";
        m_notifier->setEnabled(false);
    }
}

} // namespace zelk
