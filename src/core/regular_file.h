#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace zelk {

// What went wrong reading a file. `missing` is told apart because most callers
// treat an absent file as "use the defaults" and every other failure as an error.
enum class FileFailure { none, missing, notRegular, tooLarge, unreadable };

struct FileContents {
    QByteArray bytes;
    FileFailure failure = FileFailure::none;
    QString error; // names the file; empty on success

    explicit operator bool() const { return failure == FileFailure::none; }
};

// Size caps of the files Zelk reads: far above any real file, low enough that a
// hostile one cannot exhaust memory.
namespace fileCap {
inline constexpr qint64 settings = 16 * 1024 * 1024; // preferences, dictionary, suggestions, verdicts
inline constexpr qint64 table = 64 * 1024 * 1024;    // model token lists, runtime tables
} // namespace fileCap

// Opens `path` for reading only when it is a regular file (after following
// symbolic links). FIFOs, devices, sockets and folders are refused without
// blocking: opening a FIFO that nobody writes would otherwise wait forever.
// On failure answers null and sets `failure` and `error` (which names the file).
std::unique_ptr<QFile> openRegularFile(const QString& path, FileFailure* failure = nullptr, QString* error = nullptr);

// The whole content of a regular file of at most `maxBytes` bytes.
FileContents readRegularFile(const QString& path, qint64 maxBytes);

} // namespace zelk
