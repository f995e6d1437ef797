#include "asr/model_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace zelk::ModelArchive {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The entry's path relative to the target, without "./" runs; nothing for a
// path that is absolute or climbs out with "..".
std::optional<QString> relativePath(const QString& raw) {
    if (raw.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList kept;
    for (const QString& part : raw.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

// Links may only point at or below their own folder: with no ".." anywhere,
// no chain of links can lead out of the target.
bool isContainedLink(const QString& linkTarget) {
    return !linkTarget.isEmpty() && !linkTarget.startsWith(QLatin1Char('/')) &&
           !linkTarget.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString entryName(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char* raw = archive_entry_pathname(entry);
    return raw ? QString::fromLocal8Bit(raw) : QString();
}

std::optional<QString> writeFile(archive* reader, const QString& path, qint64& total, const Limits& limits,
                                 const std::atomic<bool>& cancel) {
    // O_NOFOLLOW: an earlier link of the same name is never written through.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    char buffer[1 << 16];
    for (;;) {
        if (cancel.load())
            return QStringLiteral("cancelled");
        const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
        if (n == 0)
            return std::nullopt;
        if (n < 0)
            return QStringLiteral("damaged archive: %1").arg(QString::fromLocal8Bit(archive_error_string(reader)));
        total += n;
        if (total > limits.maxBytes)
            return QStringLiteral("unpacks to more than %1 bytes").arg(limits.maxBytes);
        for (la_ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer + done, std::size_t(n - done));
            if (w < 0)
                return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            done += w;
        }
    }
}

} // namespace

std::optional<QString> unpack(const QString& archivePath, const QString& target, const Limits& limits,
                              const std::atomic<bool>& cancel) {
    Reader reader(archive_read_new(), &archive_read_free);
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        return QStringLiteral("not a model archive: %1").arg(QString::fromLocal8Bit(archive_error_string(reader.get())));

    const QDir root(target);
    qint64 total = 0;
    int entries = 0;
    for (;;) {
        if (cancel.load())
            return QStringLiteral("cancelled");
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        if (status < ARCHIVE_WARN)
            return QStringLiteral("damaged archive: %1").arg(QString::fromLocal8Bit(archive_error_string(reader.get())));
        if (++entries > limits.maxEntries)
            return QStringLiteral("more than %1 entries").arg(limits.maxEntries);
        const QString name = entryName(entry);
        const auto rel = relativePath(name);
        if (!rel)
            return QStringLiteral("entry outside the model folder: %1").arg(name);
        if (rel->isEmpty() || archive_entry_hardlink(entry))
            continue;
        const QString path = root.filePath(*rel);
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (!QDir().mkpath(path))
                return QStringLiteral("cannot create %1").arg(path);
            break;
        case AE_IFREG: {
            if (archive_entry_size(entry) > limits.maxBytes - total)
                return QStringLiteral("unpacks to more than %1 bytes").arg(limits.maxBytes);
            if (!QDir().mkpath(QFileInfo(path).path()))
                return QStringLiteral("cannot create %1").arg(QFileInfo(path).path());
            if (auto failed = writeFile(reader.get(), path, total, limits, cancel))
                return failed;
            break;
        }
        case AE_IFLNK: {
            const char* raw = archive_entry_symlink_utf8(entry);
            const QString linkTarget = raw ? QString::fromUtf8(raw) : QString();
            if (!isContainedLink(linkTarget))
                return QStringLiteral("link %1 points outside the model folder (%2)").arg(name, linkTarget);
            if (!QDir().mkpath(QFileInfo(path).path()) ||
                ::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(path).constData()) != 0)
                return QStringLiteral("cannot create link %1").arg(path);
            break;
        }
        default: break; // devices, FIFOs and sockets have no place in a model
        }
    }
}

} // namespace zelk::ModelArchive
