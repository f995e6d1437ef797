#include "polish/event_stream.h"

namespace zelk {

QList<QByteArray> EventStreamReader::feed(const QByteArray& chunk) {
    QList<QByteArray> events;
    for (const char c : chunk) {
        if (c == '\n' && m_afterCR) {
            // The second half of a CRLF that already ended its line.
            m_afterCR = false;
            continue;
        }
        m_afterCR = c == '\r';
        if (c == '\r' || c == '\n')
            takeLine(events);
        else
            m_line.append(c);
    }
    return events;
}

QList<QByteArray> EventStreamReader::finish() {
    QList<QByteArray> events;
    if (!m_line.isEmpty())
        takeLine(events);
    if (m_hasData)
        events.append(std::exchange(m_data, {}));
    m_hasData = false;
    return events;
}

void EventStreamReader::takeLine(QList<QByteArray>& events) {
    const QByteArray line = std::exchange(m_line, {});
    if (line.isEmpty()) {
        // A blank line dispatches the event gathered so far.
        if (m_hasData)
            events.append(std::exchange(m_data, {}));
        m_hasData = false;
        return;
    }
    if (line.startsWith(':'))
        return;
    const qsizetype colon = line.indexOf(':');
    const QByteArray field = colon < 0 ? line : line.left(colon);
    if (field != "data")
        return;
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    if (value.startsWith(' '))
        value.remove(0, 1);
    if (m_hasData)
        m_data.append('\n');
    m_data.append(value);
    m_hasData = true;
}

} // namespace zelk
