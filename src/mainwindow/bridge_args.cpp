#include "mainwindow/bridge_args.h"

#include <cmath>
#include <limits>

namespace zelk::BridgeArgs {

std::optional<qint64> integer(const QJsonValue& v) {
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min() || d == -9223372036854775808.0)
        return exact;
    return qint64(std::trunc(d));
}

std::optional<qint64> id(const QJsonValue& v) {
    auto n = integer(v);
    if (!n || double(*n) != v.toDouble())
        return std::nullopt;
    return n;
}

std::optional<bool> boolean(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool();
    if (v.isDouble() && (v.toDouble() == 1.0 || v.toDouble() == 0.0))
        return v.toDouble() == 1.0;
    return std::nullopt;
}

std::optional<QString> string(const QJsonValue& v) {
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QString> string(const QJsonValue& v, qsizetype maxChars) {
    auto s = string(v);
    if (!s || s->size() > maxChars)
        return std::nullopt;
    return s;
}

} // namespace zelk::BridgeArgs
