#include "app/autostart.h"

#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zelk::Autostart {

QString entryPath() { return folders::configHome() + QStringLiteral("/autostart/cn.zelk.Zelk.desktop"); }

bool isEnabled() {
    const FileContents entry = readRegularFile(entryPath(), fileCap::settings);
    if (!entry)
        return false;
    // Users switch an entry off in their session settings without deleting it.
    for (const QByteArray& raw : entry.bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

bool setEnabled(bool enabled, const QString& executable) {
    const QString path = entryPath();
    if (!enabled)
        return !QFile::exists(path) || QFile::remove(path);
    QString exec = executable;
    // Desktop-entry quoting: a path with spaces or specials goes in double quotes.
    if (exec.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\$`]")))) {
        exec.replace(QStringLiteral("\\"), QStringLiteral("\\\\\\\\"));
        exec.replace(QStringLiteral("\""), QStringLiteral("\\\\\""));
        exec.replace(QStringLiteral("$"), QStringLiteral("\\\\$"));
        exec.replace(QStringLiteral("`"), QStringLiteral("\\\\`"));
        exec = u'"' + exec + u'"';
    }
    exec.replace(QStringLiteral("%"), QStringLiteral("%%"));
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Zelk\n"
                             "Comment=Voice dictation in the system tray\n"
                             "Exec=%1\n"
                             "Icon=cn.zelk.Zelk\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return writeFileAtomically(path, text.toUtf8());
}

} // namespace zelk::Autostart
