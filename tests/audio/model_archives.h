#pragma once

#include "asr/model_locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace zelk::test {

// Archives made once: complete model folders (the Qwen3 layout for the Qwen3
// name, transducers otherwise) whose encoder is incompressible payload, so
// sizes cross the 2 MiB flush boundary.
struct Archives {
    QTemporaryDir dir;
    QHash<QString, QByteArray> bytes;

    static void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }

    static QByteArray randomBytes(int size, quint32 seed = 42) {
        QByteArray payload(size, '\0');
        QRandomGenerator rng(seed);
        rng.fillRange(reinterpret_cast<quint32*>(payload.data()), std::size_t(size) / 4);
        return payload;
    }

    // Writes the files of a complete model into `folder`: a transducer, or
    // the Qwen3 layout for the Qwen3 folder name.
    static void fillModel(const QString& folder, int payloadBytes) {
        write(folder + "/encoder.int8.onnx", randomBytes(payloadBytes));
        if (QFileInfo(folder).fileName() == ModelLocator::qwen3ModelName) {
            write(folder + "/conv_frontend.onnx", "conv");
            write(folder + "/decoder.int8.onnx", "decoder");
            for (const char* f : {"vocab.json", "merges.txt", "tokenizer_config.json"})
                write(folder + "/tokenizer/" + f, "{}");
            return;
        }
        write(folder + "/tokens.txt", "<blk> 0\na 1\n");
        write(folder + "/decoder.onnx", "decoder");
        write(folder + "/joiner.int8.onnx", "joiner");
    }

    static QByteArray pack(const QString& root, const QString& topDir) {
        const QString archive = root + "/" + topDir + ".tar.bz2";
        QProcess tar;
        tar.start("tar", {"cjf", archive, "-C", root + "/src", topDir});
        tar.waitForFinished(60000);
        QFile f(archive);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // A small archive that takes long to unpack: a complete model plus a
    // large file of zeros (sparse while packing, written out when unpacked).
    static QByteArray makeSlowToUnpack(const QString& root, const QString& topDir, qint64 padBytes = qint64(256) << 20) {
        fillModel(root + "/src/" + topDir, 100);
        QFile pad(root + "/src/" + topDir + "/pad.bin");
        pad.open(QIODevice::WriteOnly);
        pad.resize(padBytes);
        pad.close();
        return pack(root, topDir);
    }

    static QByteArray make(const QString& root, const QString& topDir, int payloadBytes) {
        fillModel(root + "/src/" + topDir, payloadBytes);
        return pack(root, topDir);
    }

    static const Archives& get() {
        static const Archives* archives = [] {
            auto* a = new Archives;
            a->bytes[ModelLocator::streamingModelName] = make(a->dir.path(), ModelLocator::streamingModelName, 5 * 1024 * 1024);
            a->bytes[ModelLocator::qwen3ModelName] = make(a->dir.path(), ModelLocator::qwen3ModelName, 300 * 1024);
            a->bytes["other"] = make(a->dir.path(), "some-other-folder", 1000);
            return a;
        }();
        return *archives;
    }
};

// Archives a tar program would not write: made with Python's tarfile module
// from a list of members ("file PATH SIZE", "zeros PATH SIZE", "link PATH
// TARGET", "fifo PATH", "mode PATH OCTAL").
inline QByteArray craftedArchive(const QStringList& members) {
    static const char* script = R"(
import bz2, io, sys, tarfile
out = io.BytesIO()
with tarfile.open(fileobj=out, mode='w') as tar:
    for item in sys.argv[1:]:
        kind, path, arg = (item.split(' ') + [''])[:3]
        info = tarfile.TarInfo(path)
        data = None
        if kind in ('file', 'zeros'):
            size = int(arg)
            data = (b'\0' if kind == 'zeros' else b'x') * size
            info.size = size
        elif kind == 'mode':
            data = b'executable'
            info.size = len(data)
            info.mode = int(arg, 8)
        elif kind == 'link':
            info.type = tarfile.SYMTYPE
            info.linkname = arg
        elif kind == 'fifo':
            info.type = tarfile.FIFOTYPE
        elif kind == 'dir':
            info.type = tarfile.DIRTYPE
        tar.addfile(info, io.BytesIO(data) if data is not None else None)
sys.stdout.buffer.write(bz2.compress(out.getvalue()))
)";
    QProcess python;
    python.start("python3", QStringList{"-c", script} + members);
    python.waitForFinished(60000);
    return python.readAllStandardOutput();
}

// The members of a complete transducer model folder `name`, for crafted archives.
inline QStringList completeModelMembers(const QString& name) {
    return {"file " + name + "/encoder.onnx 100", "file " + name + "/decoder.onnx 10", "file " + name + "/joiner.onnx 10",
            "file " + name + "/tokens.txt 4"};
}

} // namespace zelk::test
