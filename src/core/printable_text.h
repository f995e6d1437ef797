#pragma once

#include <QString>

namespace zelk::text {

// Texts from outside the program (a file, a server's answer, the page, the
// D-Bus caller) pass through this before they reach a terminal or the log:
// control characters (escape sequences, raw bytes of a broken file) and
// bidirectional overrides become '?', and anything beyond `limit` characters
// is cut with "…".
QString printable(const QString& text, qsizetype limit = 2000);

// The longest line the log takes from us; a longer one is cut.
inline constexpr qsizetype logLineLimit = 4000;

} // namespace zelk::text
