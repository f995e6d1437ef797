#pragma once

#include <QString>

namespace zelk {

// The one table from the symbol names the views use ("globe", "xmark", …) to
// the shipped SVG icons (resources/icons/, one consistent line set). Empty for
// an unknown name.
QString iconUrl(const QString& symbolName);
// The cyan accent variant of a symbol that has one ("globe", "wand.and.stars"),
// else the plain icon.
QString accentIconUrl(const QString& symbolName);
// The symbol names in the table, for checks that every file exists.
QStringList iconSymbolNames();

} // namespace zelk
