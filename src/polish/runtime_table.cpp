#include "polish/runtime_table.h"

#include "core/regular_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zelk {

QUrl RuntimeTable::officialUrl(const RuntimeWheel& wheel) const {
    const QStringList parts = wheel.file.split(u'-', Qt::SkipEmptyParts);
    const QString name = parts.value(0);
    const QString pythonTag = parts.value(2);
    QUrl url = packageIndexHost;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + QStringLiteral("/packages/%1/%2/%3/%4").arg(pythonTag, name.left(1), name, wheel.file));
    return url;
}

RuntimeArtifact RuntimeTable::artifact(const RuntimeWheel& wheel) const {
    return {wheel.file, wheel.bytes, wheel.sha256, wheelMirrorPrefix + wheel.file, officialUrl(wheel)};
}

namespace {

bool readArtifactFields(const QJsonObject& o, QString& file, qint64& bytes, QString& sha256, QString* error) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    file = o.value(QLatin1String("file")).toString();
    const QJsonValue b = o.value(QLatin1String("bytes"));
    sha256 = o.value(QLatin1String("sha256")).toString();
    if (file.isEmpty() || file.contains(u'/') || file.startsWith(u'.') || !b.isDouble() || b.toDouble() <= 0 ||
        !hex.match(sha256).hasMatch()) {
        if (error)
            *error = QStringLiteral("bad artifact entry: %1").arg(file);
        return false;
    }
    bytes = static_cast<qint64>(b.toDouble());
    return true;
}

} // namespace

std::optional<RuntimeTable> RuntimeTables::fromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    RuntimeTable table;
    table.platform = o.value(QLatin1String("platform")).toString();
    const QJsonObject py = o.value(QLatin1String("python")).toObject();
    if (!readArtifactFields(py, table.python.file, table.python.bytes, table.python.sha256, error))
        return std::nullopt;
    table.python.mirrorPath = py.value(QLatin1String("mirrorPath")).toString();
    table.python.official = QUrl(py.value(QLatin1String("official")).toString());
    table.wheelMirrorPrefix = o.value(QLatin1String("wheelMirrorPrefix")).toString();
    if (o.contains(QLatin1String("packageIndexHost")))
        table.packageIndexHost = QUrl(o.value(QLatin1String("packageIndexHost")).toString());
    for (const QJsonValue& w : o.value(QLatin1String("wheels")).toArray()) {
        RuntimeWheel wheel;
        if (!readArtifactFields(w.toObject(), wheel.file, wheel.bytes, wheel.sha256, error))
            return std::nullopt;
        table.wheels.append(wheel);
    }
    return table;
}

QString RuntimeTables::linuxTablePath() {
    if (const QByteArray env = qgetenv("ZELK_RUNTIME_TABLE"); !env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zelk/runtime-linux-x86_64.json");
}

std::optional<RuntimeTable> RuntimeTables::current() {
    const FileContents file = readRegularFile(linuxTablePath(), fileCap::table);
    if (!file)
        return std::nullopt;
    return fromJson(file.bytes);
}

} // namespace zelk
