#include "app/bus_receive_limit.h"

#include <QDBusConnection>

#include <dbus/dbus.h>

#include <limits>

namespace zelk {

void liftReceiveLimit(const QDBusConnection& bus) {
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (!connection)
        return;
    // The read watch stays enabled throughout, so libdbus never has to toggle
    // it from a thread other than Qt's.
    dbus_connection_set_max_received_size(connection, std::numeric_limits<long>::max());
}

} // namespace zelk
