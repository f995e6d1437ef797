#include "core/web_network_access.h"

#include <QNetworkReply>
#include <QPointer>

namespace zelk {

namespace {

// Fails like a request to an unknown protocol: the signals come from the event
// loop, as a real reply's would, so callers connect to them after get().
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(ProtocolUnknownError, QStringLiteral("only http and https addresses are fetched"));
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFinished(true);
                Q_EMIT errorOccurred(error());
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

QNetworkReply* WebNetworkAccess::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) {
    if (isWebAddress(request.url()))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    return new RefusedReply(op, request, this);
}

} // namespace zelk
