#pragma once

class QDBusConnection;

namespace zelk {

// Lifts libdbus's cap on received messages not yet freed (63 MiB by default)
// for `bus`. At the cap libdbus stops reading the socket until enough of them
// are freed, and then asks to read again from the thread that freed the last
// one. Qt frees a message delivered to an object of the main thread there, and
// its socket notifier, owned by Qt's bus thread, ignores a request from that
// thread: the connection never reads again. One 64 MiB call from any peer made
// the whole process deaf on the bus. Without the cap each message stays bounded
// by the bus (128 MiB at most) and our methods refuse oversize arguments at once,
// so received messages are freed as fast as they arrive.
void liftReceiveLimit(const QDBusConnection& bus);

} // namespace zelk
