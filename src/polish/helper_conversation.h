#pragma once

#include "core/async_stream.h"
#include "polish/helper_protocol.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelk {

// What the engine waits for from its helper: the ready answer to a ping and
// the answer to the one open request. Messages settle the waits; a helper
// that is gone fails them. Main thread only.
class HelperConversation {
public:
    using Result = std::optional<QString>;

    bool isReady() const { return m_isReady; }
    // A new helper has started: it has to say it is ready again.
    void restart() { m_isReady = false; }
    // Answers true once the helper says it is ready, false when that fails.
    AsyncStream<bool> awaitReady();
    void failReadyWaiters();

    // Opens a request and answers its id and the stream its result arrives on.
    // One request at a time: the one still open gets nothing, not a hang.
    std::pair<qint64, AsyncStream<Result>> open(std::function<void(const QString&)> onDelta);
    // Settles the open request, if any.
    void finishPending(Result result);

    void onReady();
    void onOutput(const HelperProtocol::Output& output);
    // Settles the open request when the error names it.
    void onError(const HelperProtocol::Error& error);
    // The helper is gone: nothing it owed will come.
    void reset();

private:
    bool m_isReady = false;
    qint64 m_nextID = 1;
    std::optional<qint64> m_pendingID;
    std::function<void(const QString&)> m_pendingDelta;
    std::optional<AsyncStream<Result>> m_pendingDone;
    QList<AsyncStream<bool>> m_readyWaiters;
};

} // namespace zelk
