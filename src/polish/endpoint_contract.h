#pragma once

#include "core/ui_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The OpenAI-compatible chat API as our endpoint route speaks it: the request
// body, the streamed and the whole answer, the model list, and why a call failed.
namespace zelk::EndpointContract {

struct Message {
    QString role; // "system" or "user"
    QString content;
    bool operator==(const Message&) const = default;
};

// POST {base}/chat/completions with `stream` set.
QByteArray chatBody(const QString& model, const QList<Message>& messages, bool stream = true);

// One event of a streamed answer.
struct Chunk {
    QString content;              // text to append (may be empty)
    bool reasoning = false;       // the server reported thinking, not answer text
    bool finished = false;        // a choice carried its finish reason
    std::optional<QString> error; // the server reported an error inside the stream
};
// The data of one event: a chunk, or nothing when it is not a chunk object.
std::optional<Chunk> parseChunk(const QByteArray& data);
inline bool isDone(const QByteArray& data) { return data.trimmed() == "[DONE]"; }

// A whole (not streamed) answer: its message text, or nothing.
std::optional<QString> parseAnswer(const QByteArray& body);

// GET {base}/models: the model names, or nothing when the body is not a list.
std::optional<QStringList> parseModels(const QByteArray& body);

// The "message" (or text) of an error body, when there is one.
std::optional<QString> errorMessage(const QByteArray& body);

// What the user sees of an answer: without a leading <think>…</think> block
// (reasoning models put one first; while it is open nothing is shown yet).
QString visibleText(const QString& raw);
// The text inside one code fence that wraps the whole answer.
QString unwrapFence(const QString& text);

// Why a call produced no text.
struct Failure {
    enum class Kind {
        notConfigured,
        insecureUrl,
        keyUnavailable,
        tooLong,
        unreachable,
        connectTimeout,
        firstTokenTimeout,
        answerTimeout,
        redirected,
        unauthorized,
        notFound,
        rateLimited,
        serverError,
        refused,
        tooLarge,
        brokenStream,
        emptyAnswer,
        rejected,
        cancelled,
    };
    Kind kind = Kind::unreachable;
    int status = 0; // HTTP status, when there was one
    QString detail; // a short, printable hint: the network error, the server's message

    bool operator==(const Failure&) const = default;
};
// A short plain sentence for the user.
QString describe(const Failure& failure, UiLanguage language = currentUiLanguage());
Failure failureForStatus(int status, const QByteArray& body);

} // namespace zelk::EndpointContract
