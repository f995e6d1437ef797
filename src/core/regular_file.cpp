#include "core/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

namespace {

void fail(FileFailure* failure, QString* error, FileFailure kind, const QString& text) {
    if (failure)
        *failure = kind;
    if (error)
        *error = text;
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

std::unique_ptr<QFile> openRegularFile(const QString& path, FileFailure* failure, QString* error) {
    // O_NONBLOCK makes opening a FIFO return at once; it is cleared again below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        fail(failure, error, code == ENOENT ? FileFailure::missing : FileFailure::unreadable,
             QStringLiteral("%1: %2").arg(path, errnoText(code)));
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        fail(failure, error, FileFailure::notRegular,
             folder ? QStringLiteral("%1: is a folder, not a file").arg(path)
                    : QStringLiteral("%1: not a regular file").arg(path));
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(failure, error, FileFailure::unreadable, QStringLiteral("%1: %2").arg(path, file->errorString()));
        return nullptr;
    }
    if (failure)
        *failure = FileFailure::none;
    return file;
}

FileContents readRegularFile(const QString& path, qint64 maxBytes) {
    FileContents out;
    const auto file = openRegularFile(path, &out.failure, &out.error);
    if (!file)
        return out;
    auto tooLarge = [&] {
        out.bytes.clear();
        out.failure = FileFailure::tooLarge;
        out.error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(maxBytes);
        return out;
    };
    if (file->size() > maxBytes)
        return tooLarge();
    // The size can change while we read (a file being appended to): never take
    // more than the cap, whatever fstat said.
    out.bytes = file->read(maxBytes + 1);
    if (out.bytes.size() > maxBytes)
        return tooLarge();
    if (file->error() != QFileDevice::NoError) {
        out.bytes.clear();
        out.failure = FileFailure::unreadable;
        out.error = QStringLiteral("%1: %2").arg(path, file->errorString());
    }
    return out;
}

} // namespace zelk
