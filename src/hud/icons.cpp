#include "hud/icons.h"

#include <QHash>
#include <QStringList>

namespace zelk {

namespace {
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> files{
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("modes")},
        {QStringLiteral("quote.bubble"), QStringLiteral("tone")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("sliders")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("doc-plain")},
        {QStringLiteral("eraser"), QStringLiteral("eraser")},
        {QStringLiteral("curlybraces.square"), QStringLiteral("braces")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("branch")},
        {QStringLiteral("checklist"), QStringLiteral("checklist")},
        {QStringLiteral("doc.text"), QStringLiteral("doc-text")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("wand")},
        {QStringLiteral("face.smiling"), QStringLiteral("smile")},
        {QStringLiteral("text.alignleft"), QStringLiteral("align-left")},
        {QStringLiteral("briefcase"), QStringLiteral("briefcase")},
        {QStringLiteral("building.columns"), QStringLiteral("columns")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("xmark"), QStringLiteral("xmark")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("chevrons")},
        {QStringLiteral("return"), QStringLiteral("return")},
        {QStringLiteral("mic.fill"), QStringLiteral("mic")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop")},
    };
    return files;
}
} // namespace

QString iconUrl(const QString& symbolName) {
    const auto file = table().value(symbolName);
    return file.isEmpty() ? QString() : QStringLiteral("qrc:/zelk/icons/%1.svg").arg(file);
}

QString accentIconUrl(const QString& symbolName) {
    if (symbolName == QLatin1String("globe") || symbolName == QLatin1String("wand.and.stars"))
        return QStringLiteral("qrc:/zelk/icons/%1-cyan.svg").arg(table().value(symbolName));
    return iconUrl(symbolName);
}

QStringList iconSymbolNames() { return table().keys(); }

} // namespace zelk
