#pragma once

#include <QByteArray>

#include <optional>

class QNetworkReply;

namespace zelk {

// How much of an answer may be held in memory: far above any real answer, low
// enough that a broken or hostile server cannot exhaust memory.
namespace bodyCap {
inline constexpr qint64 manifest = 256 * 1024;     // the update manifest
inline constexpr qint64 account = 1024 * 1024;     // account and status answers
inline constexpr qint64 polish = 8 * 1024 * 1024;  // polished text, whole or streamed
inline constexpr qint64 listing = 4 * 1024 * 1024; // model and server listings
} // namespace bodyCap

// Stops `reply` (abort(), which finishes it) as soon as its body is announced
// or grows beyond `maxBytes`, counted over the whole answer, so a streaming
// reader that drains the reply is bounded too. Call it right after sending.
void capResponseBody(QNetworkReply* reply, qint64 maxBytes);

// Whether the cap stopped `reply`.
bool responseBodyTooLarge(const QNetworkReply* reply);

// The body of a finished, capped reply; nothing when the cap stopped it.
std::optional<QByteArray> readCappedBody(QNetworkReply* reply);

} // namespace zelk
