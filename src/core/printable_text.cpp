#include "core/printable_text.h"

namespace zelk::text {

namespace {

bool unsafe(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ||                        // C0, DEL, C1
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); // bidirectional overrides
}

} // namespace

QString printable(const QString& text, qsizetype limit) {
    QString out;
    out.reserve(std::min(text.size(), limit + 1));
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (++count > limit) {
            out += QStringLiteral("…");
            break;
        }
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += unit;
            out += text.at(++i);
            continue;
        }
        if (unit.isSurrogate())
            c = 0xFFFD; // a lone half of a pair is not text
        if (unsafe(c))
            out += QLatin1Char('?');
        else if (c == 0xFFFD)
            out += QChar(0xFFFD);
        else
            out += unit;
    }
    return out;
}

} // namespace zelk::text
