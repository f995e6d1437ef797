#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Readers of the arguments in a page's command. Every value is untrusted: a
// reader answers nothing when the value has the wrong type or range.
namespace zelk::BridgeArgs {

// A JSON number truncated toward zero; nothing for other types and for numbers
// outside the 64-bit range.
std::optional<qint64> integer(const QJsonValue& v);
// A whole JSON number: a fractional id names no note.
std::optional<qint64> id(const QJsonValue& v);
// A JSON boolean, or the integer 1 or 0; nothing for anything else ("no",
// 2, null), which must not switch a setting either way.
std::optional<bool> boolean(const QJsonValue& v);
std::optional<QString> string(const QJsonValue& v);
// A string of at most `maxChars` UTF-16 units; longer ones are refused, not cut.
std::optional<QString> string(const QJsonValue& v, qsizetype maxChars);

} // namespace zelk::BridgeArgs
