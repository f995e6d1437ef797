#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace zelk::cli {

// Where `zelk record` puts its WAV: opened (created) before the microphone, so
// a place that cannot take the recording costs none, and held until the end.
class RecordingOutput {
public:
    // Opens `path` for a recording of up to `bytes` bytes: a folder, a special
    // file, a file under /proc or /sys, a target that cannot be written and
    // (where the file system tells) too little free space are refused with the
    // reason. An existing file keeps its content until write().
    static std::unique_ptr<RecordingOutput> open(const QString& path, qint64 bytes, QString* error);
    ~RecordingOutput();
    RecordingOutput(const RecordingOutput&) = delete;
    RecordingOutput& operator=(const RecordingOutput&) = delete;

    const QString& path() const { return m_path; }
    // Replaces the file's content with `wav`; false with the reason.
    bool write(const QByteArray& wav, QString* error);
    // Nothing was recorded: a file this opened created goes again.
    void discard();

    // Keeps `wav` in a new file of its own elsewhere (the temporary folder, the
    // runtime folder, Zelk's cache), for when the output could not take it.
    // Answers the path, or nothing when no place could.
    static std::optional<QString> keepElsewhere(const QByteArray& wav);

private:
    RecordingOutput(QString path, int fd, bool created) : m_path(std::move(path)), m_fd(fd), m_created(created) {}
    QString m_path;
    int m_fd;
    bool m_created;
};

} // namespace zelk::cli
