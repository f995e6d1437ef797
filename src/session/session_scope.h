#pragma once

#include "core/cancellation.h"
#include "core/task.h"

#include <functional>

namespace zelk {

// The work of the current session (start checks, capture, feed loop, watchdogs,
// recovery, finishing pipeline) runs under one token. Starting the next session
// ends what is left of the previous one, and the owner's end ends it too, so a
// session's coroutine checks that one token after each wait and nothing else.
class SessionScope {
public:
    explicit SessionScope(CancellationToken owner);

    // Ends the current session's work and opens the next session's scope.
    void renew();
    void end() { m_source.cancel(); }
    CancellationToken token() const { return m_source.token(); }
    // Runs `body` at once under the session's token.
    TaskHandle spawn(std::function<Task<void>(CancellationToken)> body) const;

private:
    CancellationToken m_owner;
    CancellationSource m_source;
};

} // namespace zelk
