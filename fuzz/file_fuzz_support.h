#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The fuzzed bytes as the file a reader opens, in a folder of its own that is
// emptied before each input (a reader may move a damaged file aside).
class FuzzedFile {
public:
    explicit FuzzedFile(const char* name) : m_path(m_dir.filePath(QString::fromLatin1(name))) {}

    const QString& write(const uint8_t* data, size_t size) {
        for (const QString& left : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.filePath(left));
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(data), qint64(size));
        return m_path;
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
