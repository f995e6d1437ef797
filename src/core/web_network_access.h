#pragma once

#include <QNetworkAccessManager>

namespace zelk {

// Whether `url` is an http or https address with a host: the only kind Zelk
// fetches.
bool isWebAddress(const QUrl& url);

// A network access manager that fetches web addresses only. Addresses come from
// preferences and environment variables too, and Qt's manager would open a
// file: one on the calling thread (a FIFO there blocks it for good) and answer
// data: and qrc: ones itself; every other request fails, after returning, with
// ProtocolUnknownError.
// No Q_OBJECT: it adds no signals or slots.
class WebNetworkAccess : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

} // namespace zelk
