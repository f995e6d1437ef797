#include "cli/recording_output.h"

#include "core/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace zelk::cli {

namespace {

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool writeAll(int fd, const QByteArray& bytes, qint64 offset) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, size_t(left), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
        offset += n;
    }
    return true;
}

} // namespace

std::unique_ptr<RecordingOutput> RecordingOutput::open(const QString& path, qint64 bytes, QString* error) {
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("%1: is a folder, not a file").arg(path);
        return nullptr;
    }
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("%1: cannot create the folder %2").arg(path, folder);
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(path);
    bool created = false;
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0)
        created = true;
    else if (errno == EEXIST)
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        *error = info.exists() && !info.isFile() ? QStringLiteral("%1: not a regular file").arg(path)
                                                 : QStringLiteral("%1: %2").arg(path, errnoText(code));
        return nullptr;
    }
    std::unique_ptr<RecordingOutput> output(new RecordingOutput(path, fd, created));
    struct stat st {};
    struct statfs fs {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return nullptr;
    }
    if (::fstatfs(fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC)) {
        output->discard();
        *error = QStringLiteral("%1: a system file, not a place for a recording").arg(path);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Reserve the space now: a disk too full for the recording says so before
    // anything is recorded. The size stays as it is until write().
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
        const int code = errno;
        output->discard();
        *error = QStringLiteral("%1: %2 (the recording needs up to %3 MB)")
                     .arg(path, errnoText(code))
                     .arg(double(bytes) / 1e6, 0, 'f', 1);
        return nullptr;
    }
    return output;
}

RecordingOutput::~RecordingOutput() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RecordingOutput::write(const QByteArray& wav, QString* error) {
    if (!writeAll(m_fd, wav, 0) || ::ftruncate(m_fd, off_t(wav.size())) != 0 || ::fsync(m_fd) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(m_path, errnoText(errno));
        return false;
    }
    m_created = false;
    return true;
}

void RecordingOutput::discard() {
    if (m_created)
        ::unlink(QFile::encodeName(m_path).constData());
    m_created = false;
}

std::optional<QString> RecordingOutput::keepElsewhere(const QByteArray& wav) {
    QStringList places{QDir::tempPath()};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        places << runtime;
    places << folders::zelkCache();
    for (const QString& place : places) {
        if (!QDir().mkpath(place))
            continue;
        QByteArray pattern = QFile::encodeName(place + QStringLiteral("/zelk-record-XXXXXX.wav"));
        const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool kept = writeAll(fd, wav, 0) && ::fsync(fd) == 0;
        ::close(fd);
        if (kept)
            return QFile::decodeName(pattern);
        ::unlink(pattern.constData());
    }
    return std::nullopt;
}

} // namespace zelk::cli
