#pragma once

#include <QByteArray>
#include <QList>

namespace zelk {

// Reads a server-sent event stream (text/event-stream) as it arrives, in
// chunks that may end anywhere, even inside a line or a UTF-8 sequence. Only
// the data of each event matters here: its "data:" lines joined by line feeds.
// Lines end in LF, CRLF or CR; comments and other fields are skipped.
class EventStreamReader {
public:
    // The data of every event the chunk completed, in order.
    QList<QByteArray> feed(const QByteArray& chunk);
    // The stream ended: the data of an event that lacked its closing blank
    // line, if any (servers that close right after the last "data:" line).
    QList<QByteArray> finish();

    // Bytes held back while waiting for the end of a line.
    qsizetype pending() const { return m_line.size(); }

private:
    void takeLine(QList<QByteArray>& events);

    QByteArray m_line;
    QByteArray m_data;
    bool m_hasData = false;
    bool m_afterCR = false;
};

} // namespace zelk
