#include "storage/pending_writes.h"

#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

QString PendingWrites::pathFor(const QString& databasePath) { return databasePath + QStringLiteral(".pending"); }

bool PendingWrites::isEmpty() const { return m_inMemory.isEmpty() && !QFileInfo::exists(m_path); }

StoreWrite PendingWrites::keep(const QJsonObject& entry) {
    if (appendToFile(entry))
        return StoreWrite::keptOnDisk;
    m_inMemory.append(entry);
    return StoreWrite::keptInMemory;
}

bool PendingWrites::appendToFile(const QJsonObject& entry) {
    folders::makePrivateFolder(QFileInfo(m_path).absolutePath());
    // O_NONBLOCK: a FIFO there would hold the write until someone reads it.
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    // Only a regular file keeps what is written to it.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // What a failed append wrote is cut off again, so the entry is never both
    // in memory and in the file.
    const off_t before = st.st_size;
    // A line cut short by an earlier crash must not swallow this one.
    const QByteArray line = '\n' + QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    const char* p = line.constData();
    qsizetype left = line.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    ok = ::fsync(fd) == 0 && ok;
    if (!ok && before >= 0)
        ::ftruncate(fd, before);
    ok = ::close(fd) == 0 && ok;
    return ok;
}

QList<QJsonObject> PendingWrites::entries() const {
    QList<QJsonObject> entries;
    const FileContents contents = readRegularFile(m_path, fileCap::settings);
    if (!contents && contents.failure != FileFailure::missing)
        qCCritical(Log::app()).noquote() << QStringLiteral("暂存记录无法读取：%1").arg(contents.error);
    for (const QByteArray& line : contents.bytes.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            entries.append(doc.object());
    }
    return entries + m_inMemory;
}

void PendingWrites::clear() {
    // A file that could not be read is not deleted unread: it is kept aside.
    const FileContents contents = readRegularFile(m_path, fileCap::settings);
    if (contents || contents.failure == FileFailure::missing)
        QFile::remove(m_path);
    else
        preserveUnreadableFile(m_path);
    m_inMemory.clear();
}

} // namespace zelk
