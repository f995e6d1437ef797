#include "platform/linux/wayland_workspace.h"

#include "platform/linux/atspi_accessibility.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <cstring>

namespace zelk {

namespace {

QString processName(qint64 pid) {
    // bounded: the kernel keeps a process name to 16 bytes
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(64)).trimmed();
}

// i3/sway IPC: "i3-ipc", payload length and message type (little-endian on
// every machine sway runs on: native order), then the payload.
QByteArray ipcMessage(quint32 type, const QByteArray& payload) {
    QByteArray m("i3-ipc");
    const quint32 header[2] = {quint32(payload.size()), type};
    m.append(reinterpret_cast<const char*>(header), sizeof header);
    m.append(payload);
    return m;
}

} // namespace

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication() {
    const auto pid = m_accessibility.activeApplicationPid();
    if (!pid)
        return std::nullopt;
    RunningApplication app;
    app.pid = *pid;
    const QString comm = processName(*pid);
    const QString name = m_accessibility.applicationName(*pid).value_or(QString());
    if (const auto entry = desktopEntryForClass(comm, name)) {
        app.bundleID = entry->id;
        if (!entry->name.isEmpty())
            app.localizedName = entry->name;
    } else if (!name.isEmpty()) {
        app.bundleID = name;
    }
    if (!app.localizedName && !comm.isEmpty())
        app.localizedName = comm;
    return app;
}

bool WaylandWorkspace::activate(qint64 pid) {
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty() || pid <= 0)
        return false;
    return runSwayCommand(socket, QStringLiteral("[pid=%1] focus").arg(pid));
}

bool runSwayCommand(const QString& socketPath, const QString& command) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(ipcMessage(0 /* RUN_COMMAND */, command.toUtf8()));
    if (!socket.waitForBytesWritten(1000))
        return false;
    QByteArray reply;
    constexpr int headerSize = 14;
    while (socket.waitForReadyRead(2000)) {
        // bounded: one answer of the compositor to one short command, read until its announced length
        reply += socket.readAll();
        if (reply.size() >= headerSize) {
            quint32 length = 0;
            std::memcpy(&length, reply.constData() + 6, sizeof length);
            if (reply.size() >= headerSize + qsizetype(length))
                break;
        }
    }
    if (reply.size() <= headerSize)
        return false;
    const QJsonArray results = QJsonDocument::fromJson(reply.mid(headerSize)).array();
    if (results.isEmpty())
        return false;
    for (const auto& r : results) {
        if (!r.toObject().value(QStringLiteral("success")).toBool())
            return false;
    }
    return true;
}

} // namespace zelk
