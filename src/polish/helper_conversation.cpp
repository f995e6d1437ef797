#include "polish/helper_conversation.h"

#include "core/text.h"

namespace zelk {

AsyncStream<bool> HelperConversation::awaitReady() {
    AsyncStream<bool> waiter;
    m_readyWaiters.append(waiter);
    return waiter;
}

void HelperConversation::failReadyWaiters() {
    for (const auto& waiter : std::exchange(m_readyWaiters, {}))
        waiter.yield(false);
}

std::pair<qint64, AsyncStream<HelperConversation::Result>> HelperConversation::open(std::function<void(const QString&)> onDelta) {
    finishPending(std::nullopt);
    const qint64 id = m_nextID++;
    m_pendingID = id;
    m_pendingDelta = std::move(onDelta);
    AsyncStream<Result> done;
    m_pendingDone = done;
    return {id, done};
}

void HelperConversation::finishPending(Result result) {
    if (auto done = std::exchange(m_pendingDone, std::nullopt))
        done->yield(std::move(result));
    m_pendingID.reset();
    m_pendingDelta = {};
}

void HelperConversation::onReady() {
    m_isReady = true;
    for (const auto& waiter : std::exchange(m_readyWaiters, {}))
        waiter.yield(true);
}

void HelperConversation::onOutput(const HelperProtocol::Output& output) {
    if (!m_pendingID || output.id != *m_pendingID)
        return;
    if (output.delta && !output.delta->isEmpty() && m_pendingDelta)
        m_pendingDelta(*output.delta);
    if (output.done) {
        const QString t = text::trimmedWhitespaceAndNewlines(output.text.value_or(QString()));
        finishPending(t.isEmpty() ? std::nullopt : std::optional<QString>(t));
    }
}

void HelperConversation::onError(const HelperProtocol::Error& error) {
    if ((error.id && error.id == m_pendingID) || (!error.id && !m_pendingID))
        finishPending(std::nullopt);
}

void HelperConversation::reset() {
    m_isReady = false;
    finishPending(std::nullopt);
    failReadyWaiters();
}

} // namespace zelk
