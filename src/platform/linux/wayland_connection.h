#pragma once

#include <QObject>
#include <QString>

#include <vector>

struct wl_display;
struct wl_registry;
struct wl_interface;
class QSocketNotifier;

namespace zelk {

// A client connection of our own to the Wayland compositor (WAYLAND_DISPLAY),
// beside Qt's, for the protocols Qt does not speak: its events are read on
// the main thread as they arrive.
class WaylandConnection final : public QObject {
    Q_OBJECT
public:
    struct Global {
        quint32 name = 0;
        QString interface;
        quint32 version = 0;
    };

    // Connects and lists the compositor's globals; isConnected() tells whether it worked.
    explicit WaylandConnection(QObject* parent = nullptr);
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    bool isConnected() const { return m_display != nullptr; }
    wl_display* display() const { return m_display; }
    bool has(const char* interface) const;
    // Binds the first global of `interface` at min(its version, `version`); null when absent.
    void* bind(const wl_interface* interface, quint32 version);
    // Sends what is queued and waits until the compositor has answered all of it.
    bool roundtrip();
    // Sends what is queued without waiting.
    void flush();

    // Called by the registry listener.
    void addGlobal(quint32 name, const char* interface, quint32 version);

private:
    void dispatchEvents();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Global> m_globals;
};

} // namespace zelk
