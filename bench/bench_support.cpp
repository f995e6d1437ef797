#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

namespace zelk::bench {

QString projectDir() {
    const QString fromEnv = qEnvironmentVariable("ZELK_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    for (QDir d(QCoreApplication::applicationDirPath()); !d.isRoot(); d.cdUp())
        if (QFileInfo::exists(d.filePath(QStringLiteral("tools/gen-test-models.py"))))
            return d.path();
    return QDir::currentPath();
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::vector<float> speech(const QString& text, QTemporaryDir& dir) {
    const QString wav = dir.filePath(QStringLiteral("s.wav")), raw = dir.filePath(QStringLiteral("s.f32"));
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-w"), wav, text}) ||
        !run(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                                     QStringLiteral("16000"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-e"),
                                     QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"), raw}))
        return {};
    QFile f(raw);
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    std::vector<float> out(std::size_t(b.size()) / 4);
    std::memcpy(out.data(), b.constData(), out.size() * 4);
    return out;
}

} // namespace zelk::bench
