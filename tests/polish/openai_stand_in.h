#pragma once

#include "polish_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zelk::test {

// A loopback server that speaks the OpenAI chat API the way local servers do:
// GET /v1/models lists `models`; POST /v1/chat/completions answers `chat`
// (by default the streamed `reply`).
class OpenAiStandIn {
public:
    using Response = LoopbackHttpServer::Response;

    OpenAiStandIn() {
        server.setHandler([this](const LoopbackHttpServer::Request& r) {
            if (r.path == QLatin1String("/v1/models")) {
                QJsonArray data;
                for (const QString& m : models)
                    data.append(QJsonObject{{"id", m}, {"object", "model"}});
                return modelsAnswer.value_or(Response::json(200, QJsonDocument(QJsonObject{{"data", data}}).toJson()));
            }
            if (r.path == QLatin1String("/v1/chat/completions"))
                return chat ? chat(r) : streamed(reply);
            return Response::withStatus(404);
        });
    }

    QUrl base() const { return QUrl(server.baseUrl().toString() + QStringLiteral("/v1")); }

    // One server-sent event carrying `content` as the first choice's delta.
    static QByteArray event(const QString& content, const char* finish = nullptr) {
        QJsonObject choice{{"index", 0}, {"delta", QJsonObject{{"content", content}}}};
        choice.insert("finish_reason", finish ? QJsonValue(finish) : QJsonValue(QJsonValue::Null));
        const QJsonObject chunk{{"id", "chatcmpl-1"}, {"object", "chat.completion.chunk"}, {"choices", QJsonArray{choice}}};
        return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
    }
    // `text` split into a few pieces, ended as servers end a stream.
    static QByteArray events(const QString& text) {
        QByteArray out;
        for (qsizetype i = 0; i < text.size(); i += 3)
            out += event(text.mid(i, 3));
        return out + event(QString(), "stop") + "data: [DONE]\n\n";
    }
    static Response streamed(const QString& text) { return eventBody(events(text)); }
    static Response eventBody(QByteArray body) {
        return {Response::Kind::answer, 200, std::move(body), "text/event-stream", {}, -1};
    }
    static Response whole(const QString& text) {
        const QJsonObject answer{
            {"object", "chat.completion"},
            {"choices",
             QJsonArray{QJsonObject{
                 {"index", 0}, {"message", QJsonObject{{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}}}};
        return Response::json(200, QJsonDocument(answer).toJson());
    }

    // The n-th chat request's body, and its messages' contents by role.
    QJsonObject chatRequest(int n = 0) const {
        int seen = 0;
        for (const auto& r : server.requests())
            if (r.path == QLatin1String("/v1/chat/completions") && seen++ == n)
                return QJsonDocument::fromJson(r.body).object();
        return {};
    }
    QString message(const char* role, int n = 0) const {
        for (const QJsonValue& m : chatRequest(n).value("messages").toArray())
            if (m.toObject().value("role").toString() == QLatin1String(role))
                return m.toObject().value("content").toString();
        return {};
    }
    int chats() const { return server.requestCount(QStringLiteral("/v1/chat/completions")); }

    LoopbackHttpServer server;
    QStringList models{QStringLiteral("qwen2.5:7b"), QStringLiteral("llama3.2:3b")};
    std::optional<Response> modelsAnswer;
    QString reply = QStringLiteral("我们明天下午开会，讨论一下预算。");
    std::function<Response(const LoopbackHttpServer::Request&)> chat;
};

} // namespace zelk::test
