#include "core/response_body.h"

#include <QNetworkReply>
#include <QVariant>

namespace zelk {

namespace {

constexpr const char* capProperty = "zelkBodyCap";
constexpr const char* overProperty = "zelkBodyTooLarge";

void stop(QNetworkReply* reply) {
    if (reply->property(overProperty).toBool())
        return;
    reply->setProperty(overProperty, true);
    reply->abort();
}

} // namespace

void capResponseBody(QNetworkReply* reply, qint64 maxBytes) {
    reply->setProperty(capProperty, maxBytes);
    // The announced length stops a huge answer before its first byte.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            stop(reply);
    });
    // Received bytes count whether or not the reader drains the reply; what
    // waits unread is checked too (a decompressed body grows faster).
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes || reply->bytesAvailable() > maxBytes)
            stop(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            stop(reply);
    });
}

bool responseBodyTooLarge(const QNetworkReply* reply) { return reply->property(overProperty).toBool(); }

std::optional<QByteArray> readCappedBody(QNetworkReply* reply) {
    if (responseBodyTooLarge(reply))
        return std::nullopt;
    const QVariant cap = reply->property(capProperty);
    Q_ASSERT_X(cap.isValid(), "readCappedBody", "capResponseBody was not called");
    const qint64 maxBytes = cap.isValid() ? cap.toLongLong() : 0;
    QByteArray body = reply->read(maxBytes + 1);
    if (body.size() > maxBytes)
        return std::nullopt;
    return body;
}

} // namespace zelk
