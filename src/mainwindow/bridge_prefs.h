#pragma once

#include "mainwindow/main_deps.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelk {

// A setting the page may change: the key it sends, how its value is read
// (nothing: refused, the setting stays) and what storing it does.
struct PrefRule {
    using Parser = std::function<std::optional<QJsonValue>(const QJsonValue& value)>;
    using Setter = std::function<void(const QJsonValue& parsed, const MainDeps& deps)>;
    QString key;
    Parser parse;
    Setter set;
};

namespace BridgePrefs {

inline constexpr quint64 localPolishMemory = 1ULL << 34; // 16 GiB
// Free text the page may store (a microphone's id, a language's name): far
// above any real value, small enough that the page cannot grow the
// preferences towards what their reader refuses.
inline constexpr qsizetype textChars = 1024;

// Every setting the page may change. Keys not listed are ignored.
const QList<PrefRule>& rules();
// Applies one "setPref": false when the key is unknown or the value refused.
bool apply(const QString& key, const QJsonValue& value, const MainDeps& deps);

// Parsers for new rows.
std::optional<QJsonValue> boolean(const QJsonValue& value);
// A string of at most textChars.
std::optional<QJsonValue> text(const QJsonValue& value);
PrefRule::Parser oneOf(QStringList allowed);
// Stores the parsed value under `storedKey`.
PrefRule::Setter store(QString storedKey);

} // namespace BridgePrefs

} // namespace zelk
