#include "polish/endpoint_contract.h"

#include "core/printable_text.h"
#include "core/text.h"
#include "core/texts/endpoint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zelk::EndpointContract {

namespace {

constexpr qsizetype maxDetail = 160;

QString printableDetail(const QString& text) { return text::printable(text.simplified(), maxDetail); }

QJsonObject object(const QByteArray& data) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString contentText(const QJsonValue& content) {
    if (content.isString())
        return content.toString();
    // Some servers send content as a list of parts: [{"type":"text","text":"…"}].
    QString out;
    for (const QJsonValue& part : content.toArray())
        if (part.toObject().value(QLatin1String("type")).toString() == QLatin1String("text"))
            out += part.toObject().value(QLatin1String("text")).toString();
    return out;
}

} // namespace

QByteArray chatBody(const QString& model, const QList<Message>& messages, bool stream) {
    QJsonArray list;
    for (const Message& m : messages)
        list.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    return QJsonDocument(QJsonObject{{QStringLiteral("model"), model},
                                     {QStringLiteral("messages"), list},
                                     {QStringLiteral("stream"), stream}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Chunk> parseChunk(const QByteArray& data) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Chunk chunk;
    if (o.contains(QLatin1String("error"))) {
        const QJsonValue e = o.value(QLatin1String("error"));
        chunk.error = printableDetail(e.isObject() ? e.toObject().value(QLatin1String("message")).toString() : e.toString());
        return chunk;
    }
    const QJsonValue choices = o.value(QLatin1String("choices"));
    if (!choices.isArray())
        return std::nullopt;
    for (const QJsonValue& c : choices.toArray()) {
        const QJsonObject choice = c.toObject();
        if (choice.value(QLatin1String("index")).toInt(0) != 0)
            continue;
        const QJsonObject delta = choice.value(QLatin1String("delta")).toObject();
        chunk.content = contentText(delta.value(QLatin1String("content")));
        if (chunk.content.isEmpty()) {
            for (const char* key : {"reasoning_content", "reasoning"})
                if (delta.value(QLatin1String(key)).isString() && !delta.value(QLatin1String(key)).toString().isEmpty())
                    chunk.reasoning = true;
        }
        const QJsonValue reason = choice.value(QLatin1String("finish_reason"));
        chunk.finished = reason.isString() && !reason.toString().isEmpty();
    }
    return chunk;
}

std::optional<QString> parseAnswer(const QByteArray& body) {
    const QJsonArray choices = object(body).value(QLatin1String("choices")).toArray();
    if (choices.isEmpty())
        return std::nullopt;
    const QJsonValue message = choices.first().toObject().value(QLatin1String("message"));
    if (!message.isObject())
        return std::nullopt;
    return contentText(message.toObject().value(QLatin1String("content")));
}

std::optional<QStringList> parseModels(const QByteArray& body) {
    const QJsonObject o = object(body);
    // OpenAI lists {"data": [{"id"}]}; llama-server adds {"models": [{"name"|"model"}]}.
    QJsonValue list = o.value(QLatin1String("data"));
    if (!list.isArray())
        list = o.value(QLatin1String("models"));
    if (!list.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject m = v.toObject();
        for (const char* key : {"id", "model", "name"}) {
            const QString name = m.value(QLatin1String(key)).toString().trimmed();
            if (!name.isEmpty()) {
                if (const QString shown = printableDetail(name); !names.contains(shown))
                    names.append(shown);
                break;
            }
        }
    }
    return names;
}

std::optional<QString> errorMessage(const QByteArray& body) {
    const QJsonObject o = object(body);
    const QJsonValue e = o.value(QLatin1String("error"));
    QString message;
    if (e.isObject())
        message = e.toObject().value(QLatin1String("message")).toString();
    else if (e.isString())
        message = e.toString();
    else if (o.value(QLatin1String("message")).isString())
        message = o.value(QLatin1String("message")).toString();
    message = printableDetail(message);
    if (message.isEmpty())
        return std::nullopt;
    return message;
}

QString visibleText(const QString& raw) {
    const qsizetype start = raw.indexOf(QLatin1String("<think>"));
    if (start < 0 || !text::trimmedWhitespaceAndNewlines(raw.left(start)).isEmpty())
        return raw;
    const qsizetype end = raw.indexOf(QLatin1String("</think>"), start);
    if (end < 0)
        return QString();
    return raw.mid(end + 8);
}

QString unwrapFence(const QString& text) {
    static const QRegularExpression fence(QStringLiteral("^```[^\\n`]*\\n([\\s\\S]*?)\\n?```$"));
    const QString t = text::trimmedWhitespaceAndNewlines(text);
    const auto m = fence.match(t);
    return m.hasMatch() ? m.captured(1) : text;
}

Failure failureForStatus(int status, const QByteArray& body) {
    Failure f;
    f.status = status;
    f.detail = errorMessage(body).value_or(QString());
    if (status == 401 || status == 403)
        f.kind = Failure::Kind::unauthorized;
    else if (status == 404)
        f.kind = Failure::Kind::notFound;
    else if (status == 429)
        f.kind = Failure::Kind::rateLimited;
    else if (status >= 500)
        f.kind = Failure::Kind::serverError;
    else
        f.kind = Failure::Kind::refused;
    return f;
}

QString describe(const Failure& f, UiLanguage language) {
    using K = Failure::Kind;
    namespace t = txt::endpoint;
    auto text = [language](TextKey key) { return uiText(key, language); };
    auto withStatus = [&](QString reason) {
        return f.status ? uiText(t::withStatus{.reason = reason, .status = f.status}, language) : reason;
    };
    auto withDetail = [&](QString reason) {
        return f.detail.isEmpty() ? reason : uiText(t::withDetail{.detail = f.detail, .reason = reason}, language);
    };
    switch (f.kind) {
    case K::notConfigured: return text(t::notConfigured);
    case K::insecureUrl: return text(t::insecureUrl);
    case K::keyUnavailable: return text(t::keyUnavailable);
    case K::tooLong: return text(t::tooLong);
    case K::unreachable: return withDetail(text(t::unreachable));
    case K::connectTimeout: return text(t::connectTimeout);
    case K::firstTokenTimeout: return text(t::firstTokenTimeout);
    case K::answerTimeout: return text(t::answerTimeout);
    case K::redirected: return withDetail(text(t::redirected));
    case K::unauthorized: return withStatus(text(t::unauthorized));
    case K::notFound: return withStatus(text(t::notFound));
    case K::rateLimited: return withStatus(text(t::rateLimited));
    case K::serverError: return withDetail(withStatus(text(t::serverError)));
    case K::refused: return withDetail(withStatus(text(t::refused)));
    case K::tooLarge: return text(t::tooLarge);
    case K::brokenStream: return text(t::brokenStream);
    case K::emptyAnswer: return text(t::emptyAnswer);
    case K::rejected: return text(t::rejected);
    case K::cancelled: return text(t::cancelled);
    }
    return {};
}

} // namespace zelk::EndpointContract
