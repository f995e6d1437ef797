#include "session/session_scope.h"

namespace zelk {

SessionScope::SessionScope(CancellationToken owner)
    : m_owner(std::move(owner)), m_source(CancellationSource::linkedTo(m_owner)) {}

void SessionScope::renew() {
    m_source.cancel();
    m_source = CancellationSource::linkedTo(m_owner);
}

TaskHandle SessionScope::spawn(std::function<Task<void>(CancellationToken)> body) const {
    return zelk::spawn(std::move(body), token());
}

} // namespace zelk
