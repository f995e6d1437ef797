// links: zelk_polish
#include "polish/endpoint_contract.h"
#include "polish/event_stream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Whatever an OpenAI-compatible server streams or answers, the readers give a
// chunk, an answer, a model list or nothing, and never read past the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    zelk::EventStreamReader reader;
    // Split where the network might: first third, then the rest.
    QList<QByteArray> events = reader.feed(bytes.left(bytes.size() / 3));
    events += reader.feed(bytes.mid(bytes.size() / 3));
    events += reader.finish();
    QString raw;
    for (const QByteArray& event : events)
        if (const auto chunk = zelk::EndpointContract::parseChunk(event))
            raw += chunk->content;
    (void)zelk::EndpointContract::visibleText(raw);
    (void)zelk::EndpointContract::parseAnswer(bytes);
    (void)zelk::EndpointContract::parseModels(bytes);
    (void)zelk::EndpointContract::errorMessage(bytes);
    (void)zelk::EndpointContract::unwrapFence(QString::fromUtf8(bytes));
    return 0;
}
