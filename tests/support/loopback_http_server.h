#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace zelk::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests: every request goes to a
// handler that answers a status and a body, holds the answer back (a server
// that is too slow), or drops the connection (a network failure).
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QString path;                          // without the query
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response {
        enum class Kind { answer, hold, drop, cut, stream };
        Kind kind = Kind::answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location;       // sent as a Location header when set
        qint64 claimedLength = -1; // Content-Length sent; -1: the body's size; unannounced: none

        static Response json(int status, QByteArray body) {
            return {Kind::answer, status, std::move(body), "application/json", {}, -1};
        }
        static Response bytes(QByteArray body) {
            return {Kind::answer, 200, std::move(body), "application/octet-stream", {}, -1};
        }
        static Response withStatus(int code) { return {Kind::answer, code, {}, "application/json", {}, -1}; }
        static Response redirect(int code, QByteArray to) { return {Kind::answer, code, {}, "text/plain", std::move(to), -1}; }
        static Response hold() { return {Kind::hold, 0, {}, "application/json", {}, -1}; }
        static Response drop() { return {Kind::drop, 0, {}, "application/json", {}, -1}; }
        // Promises `claimed` bytes, sends `body` and closes: a transfer cut short.
        static Response cut(QByteArray body, qint64 claimed) {
            return {Kind::cut, 200, std::move(body), "application/octet-stream", {}, claimed};
        }
        // Promises `claimed` bytes, sends `body` and keeps the connection open;
        // trickle() sends more.
        static Response stream(QByteArray body, qint64 claimed) {
            return {Kind::stream, 200, std::move(body), "application/octet-stream", {}, claimed};
        }
        // Sends `body` without a length and keeps the connection open: the
        // answer ends only when the connection does (trickle() sends more).
        static Response endless(QByteArray body) {
            return {Kind::stream, 200, std::move(body), "application/octet-stream", {}, unannounced};
        }
        static constexpr qint64 unannounced = -2;
        // A server-sent event stream: endless(), as text/event-stream.
        static Response events(QByteArray body) {
            return {Kind::stream, 200, std::move(body), "text/event-stream", {}, unannounced};
        }
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // http://127.0.0.1:<port>
    QUrl baseUrl() const;
    const QList<Request>& requests() const { return m_requests; }
    int requestCount(const QString& path) const;
    // Connections whose answer is being held back.
    int heldCount() const;
    // Answers every held request now.
    void releaseHeld(const Response& response);
    // Sends more bytes on every open stream() answer.
    void trickle(const QByteArray& bytes);
    // Closes every open stream() answer.
    void closeStreams();

private:
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Response& response, bool close = true);

    QTcpServer* m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};

} // namespace zelk::test
