#pragma once

#include "core/cancellation.h"

namespace zelk {

// How asynchronous work learns that its owner is gone; the one idiom for this
// in Zelk. An object that starts work which may outlive it holds a Lifetime
// (declared after the members that work touches, so it ends first) and
//  - spawns that work with `lifetime.token()` as parent (or passes it to
//    after / every / Watchdog), so sleeps and waits end when the owner does;
//  - in a coroutine that touches the owner after an await, checks the token
//    (a copy, taken before the await) first;
//  - in a callback posted from another thread, captures the token and checks it
//    on arrival.
// Tokens stay valid after the owner is destroyed, work on every thread and also
// stop the work rather than only skip its end, which is why they are preferred
// over QPointer-to-self and shared "alive" flags. QPointer remains for Qt
// objects someone else may delete (a QProcess, a QNetworkReply).
class Lifetime {
public:
    Lifetime() = default;
    ~Lifetime() { m_source.cancel(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    CancellationToken token() const { return m_source.token(); }
    // Ends it early, e.g. at the start of the owner's destructor.
    void end() { m_source.cancel(); }

private:
    CancellationSource m_source;
};

} // namespace zelk
