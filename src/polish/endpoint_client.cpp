#include "polish/endpoint_client.h"

#include "core/web_network_access.h"
#include "polish/endpoint_config.h"
#include "polish/event_stream.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace zelk {

namespace {

using Failure = EndpointContract::Failure;
using Kind = Failure::Kind;

// One request in flight: what the deadlines and the byte cap look at.
struct Exchange {
    QPointer<QNetworkReply> reply;
    bool sent = false;      // the request left: the connection stands
    bool answering = false; // answer text began
    qint64 received = 0;
    std::optional<Failure> failure;

    void fail(Failure f) {
        if (failure)
            return;
        failure = std::move(f);
        if (reply && !reply->isFinished())
            reply->abort();
    }
};

struct Deadlines {
    Duration connect;
    Duration firstToken;
    Duration whole;
};

Detached watch(Clock& clock, std::shared_ptr<Exchange> ex, Deadlines d, CancellationToken stop) {
    Task<bool> connecting = clock.sleep(d.connect, stop);
    if (!co_await std::move(connecting))
        co_return;
    if (!ex->sent) {
        ex->fail({Kind::connectTimeout, 0, {}});
        co_return;
    }
    Task<bool> starting = clock.sleep(d.firstToken - d.connect, stop);
    if (!co_await std::move(starting))
        co_return;
    if (!ex->answering) {
        ex->fail({Kind::firstTokenTimeout, 0, {}});
        co_return;
    }
    Task<bool> finishing = clock.sleep(d.whole - d.firstToken, stop);
    if (!co_await std::move(finishing))
        co_return;
    ex->fail({Kind::answerTimeout, 0, {}});
}

QNetworkRequest makeRequest(const EndpointClient::Target& target, const QString& path) {
    PolishEndpoint endpoint;
    endpoint.baseUrl = target.base;
    QNetworkRequest request(endpoint.url(path));
    // The key goes to this address only: a redirect comes back as an answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("User-Agent", "Zelk/" ZELK_VERSION);
    if (target.key && !target.key->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + target.key->toUtf8());
    return request;
}

// Starts watching `reply`: deadlines, the connection, cancellation by the caller.
std::shared_ptr<Exchange> track(QNetworkReply* reply, Clock& clock, Deadlines d, CancellationToken stop) {
    auto ex = std::make_shared<Exchange>();
    ex->reply = reply;
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [ex] { ex->sent = true; });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [ex] { ex->sent = true; });
    watch(clock, ex, d, stop);
    return ex;
}

int httpStatus(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// What ended an exchange without a usable HTTP 200, or nothing when it has one.
std::optional<Failure> transportFailure(QNetworkReply* reply, const QByteArray& errorBody) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return Failure{Kind::unreachable, 0, reply->errorString()};
    const int code = status.toInt();
    if (code >= 300 && code < 400) {
        const QUrl to = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        return Failure{Kind::redirected, code, to.isEmpty() ? QString() : PolishEndpoint::origin(reply->url().resolved(to))};
    }
    if (code != 200)
        return EndpointContract::failureForStatus(code, errorBody);
    return std::nullopt;
}

// A server's words may quote what it was sent; the key never reaches the user.
Failure redacted(Failure f, const std::optional<QString>& key) {
    if (key && key->size() >= 4)
        f.detail.replace(*key, QStringLiteral("•••"));
    return f;
}

} // namespace

EndpointClient::EndpointClient(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_network(new WebNetworkAccess(this)) {}

Task<EndpointClient::ChatResult> EndpointClient::chat(Target target, QByteArray body, TextCallback onText,
                                                      CancellationToken cancel) {
    QNetworkRequest request = makeRequest(target, QStringLiteral("/chat/completions"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "text/event-stream, application/json");
    const Limits lim = limits;

    CancellationSource stop = CancellationSource::linkedTo(cancel);
    QNetworkReply* reply = m_network->post(request, body);
    auto ex = track(reply, m_clock, {lim.connect, lim.firstToken, lim.whole}, stop.token());
    auto cancelled = cancel.onCancel([ex] { ex->fail({Kind::cancelled, 0, {}}); });

    struct Reading {
        std::optional<bool> streamed;
        EventStreamReader events;
        QByteArray whole; // a JSON answer, or an error body
        QString raw;
        QString shown;
        bool done = false;
        bool finishSeen = false;
    };
    auto r = std::make_shared<Reading>();

    auto handleEvent = [ex, r, onText, lim](const QByteArray& data) {
        if (r->done || ex->failure)
            return;
        if (EndpointContract::isDone(data)) {
            r->done = true;
            return;
        }
        const auto chunk = EndpointContract::parseChunk(data);
        if (!chunk) {
            ex->fail({Kind::brokenStream, 0, {}});
            return;
        }
        if (chunk->error) {
            ex->fail({Kind::serverError, 0, *chunk->error});
            return;
        }
        if (!chunk->content.isEmpty() || chunk->reasoning)
            ex->answering = true;
        r->finishSeen = r->finishSeen || chunk->finished;
        r->raw += chunk->content;
        if (r->raw.size() > lim.maxTextUnits) {
            ex->fail({Kind::tooLarge, 0, {}});
            return;
        }
        const QString visible = EndpointContract::visibleText(r->raw);
        if (visible != r->shown) {
            r->shown = visible;
            if (onText)
                onText(visible);
        }
    };
    auto consume = [ex, r, handleEvent, lim]() {
        QNetworkReply* rep = ex->reply;
        if (!rep || ex->failure)
            return;
        // bounded: drained at every arrival and counted against maxBytes below
        const QByteArray bytes = rep->readAll();
        ex->received += bytes.size();
        if (httpStatus(rep) != 200) {
            if (r->whole.size() < lim.maxErrorBytes)
                r->whole += bytes.left(lim.maxErrorBytes - r->whole.size());
            return;
        }
        if (ex->received > lim.maxBytes) {
            ex->fail({Kind::tooLarge, 0, {}});
            return;
        }
        if (!r->streamed)
            r->streamed = rep->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("event-stream"));
        if (*r->streamed) {
            for (const QByteArray& data : r->events.feed(bytes))
                handleEvent(data);
        } else {
            r->whole += bytes;
            ex->answering = true;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, consume);

    co_await qCoro(reply).waitForFinished();
    stop.cancel();
    consume();
    reply->deleteLater();

    auto failed = [&](Failure f) { return ChatResult{QString(), redacted(std::move(f), target.key)}; };
    if (ex->failure)
        co_return failed(*ex->failure);
    if (auto f = transportFailure(reply, r->whole))
        co_return failed(*f);
    if (!r->streamed || !*r->streamed) {
        // Some servers answer a whole JSON body; a few stream without saying so.
        if (const auto answer = EndpointContract::parseAnswer(r->whole)) {
            r->raw = *answer;
        } else if (r->whole.trimmed().startsWith("data:")) {
            r->streamed = true;
            for (const QByteArray& data : r->events.feed(r->whole))
                handleEvent(data);
        } else {
            co_return failed({Kind::brokenStream, 0, {}});
        }
    }
    if (r->streamed && *r->streamed) {
        for (const QByteArray& data : r->events.finish())
            handleEvent(data);
        if (ex->failure)
            co_return failed(*ex->failure);
        // A stream that stops without its end mark was cut off.
        if (reply->error() != QNetworkReply::NoError || (!r->done && !r->finishSeen))
            co_return failed({Kind::brokenStream, 0, {}});
    }
    if (r->raw.size() > lim.maxTextUnits)
        co_return failed({Kind::tooLarge, 0, {}});
    const QString text = EndpointContract::visibleText(r->raw);
    if (text.trimmed().isEmpty())
        co_return failed({Kind::emptyAnswer, 0, {}});
    co_return ChatResult{text, std::nullopt};
}

Task<EndpointClient::ModelsResult> EndpointClient::models(Target target, Duration timeout, CancellationToken cancel) {
    QNetworkRequest request = makeRequest(target, QStringLiteral("/models"));
    const qint64 maxBytes = limits.maxBytes;
    CancellationSource stop = CancellationSource::linkedTo(cancel);
    QNetworkReply* reply = m_network->get(request);
    auto ex = track(reply, m_clock, {std::min(timeout, limits.connect), timeout, timeout}, stop.token());
    auto cancelled = cancel.onCancel([ex] { ex->fail({Kind::cancelled, 0, {}}); });
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [ex, body, maxBytes] {
        if (!ex->reply || ex->failure)
            return;
        // bounded: drained at every arrival and checked against maxBytes
        *body += ex->reply->readAll();
        ex->answering = true;
        if (body->size() > maxBytes)
            ex->fail({Kind::tooLarge, 0, {}});
    });

    co_await qCoro(reply).waitForFinished();
    stop.cancel();
    if (!ex->failure) {
        // bounded: the rest of the last arrival, checked against maxBytes
        *body += reply->readAll();
        if (body->size() > maxBytes)
            ex->fail({Kind::tooLarge, 0, {}});
    }
    reply->deleteLater();

    auto failed = [&](Failure f) { return ModelsResult{{}, redacted(std::move(f), target.key)}; };
    if (ex->failure)
        co_return failed(*ex->failure);
    if (auto f = transportFailure(reply, body->left(limits.maxErrorBytes)))
        co_return failed(*f);
    const auto names = EndpointContract::parseModels(*body);
    if (!names)
        co_return failed({Kind::brokenStream, 0, {}});
    co_return ModelsResult{*names, std::nullopt};
}

} // namespace zelk
