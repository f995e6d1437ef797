// links: zelk_asr
// Peak resident memory of `zelk transcribe` against the length of the file:
// 1 and 5 minutes of 48 kHz stereo 16-bit audio (pieces of noise between
// pauses, so the recogniser closes a segment every 1.7 s) with the generated
// streaming and offline models. The growth per minute is what a long session
// costs beyond the engines; the file is streamed, so it should stay near zero.
// $ZELK_BENCH_PROGRAM measures another build of the program (for comparisons);
// it must be named zelk, since the model check runs the zelk beside it.
#include "asr/model_locator.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <random>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

using namespace zelk;
using namespace zelk::bench;

namespace {

// 48 kHz stereo s16: 0.5 s of noise, then 1.2 s of silence, repeated.
bool writeWav(const QString& path, int seconds) {
    const quint32 frames = quint32(seconds) * 48000;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    auto le = [](quint32 v, int n) {
        QByteArray b(n, 0);
        for (int i = 0; i < n; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    const quint32 bytes = frames * 4;
    f.write("RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(48000, 4) + le(48000 * 4, 4) +
            le(4, 2) + le(16, 2) + "data" + le(bytes, 4));
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-9000, 9000);
    QByteArray block;
    for (quint32 i = 0; i < frames; ++i) {
        const bool loud = (i % 81600) < 24000;
        const qint16 v = loud ? qint16(noise(random)) : 0;
        char s[2];
        qToLittleEndian(v, s);
        block.append(s, 2).append(s, 2);
        if (block.size() >= (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    return f.write(block) == block.size();
}

struct Fixture {
    QTemporaryDir dir;
    QString program, root, error;

    Fixture() {
        program = qEnvironmentVariable("ZELK_BENCH_PROGRAM");
        if (program.isEmpty())
            program = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../zelk"));
        QProcess gen;
        gen.start(QStringLiteral("/usr/bin/python3"),
                  {projectDir() + QStringLiteral("/tools/gen-test-models.py"), dir.filePath(QStringLiteral("gen"))});
        if (!gen.waitForFinished(300000) || gen.exitCode() != 0) {
            error = QStringLiteral("model generator failed");
            return;
        }
        root = dir.filePath(QStringLiteral("models"));
        QDir().mkpath(root);
        QFile::link(dir.filePath(QStringLiteral("gen/streaming")), QDir(root).filePath(ModelLocator::streamingModelName));
        QFile::link(dir.filePath(QStringLiteral("gen/offline-silent")), QDir(root).filePath(ModelLocator::transducerModelName));
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("home/.cache")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("home/.config")).toUtf8());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Runs the program to its end; its peak resident set in MiB, or a negative value on failure.
double peakRssOf(const QStringList& args) {
    std::vector<QByteArray> words;
    for (const QString& a : args)
        words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_TranscribePeakMemory(benchmark::State& state) {
    auto& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    const int seconds = int(state.range(0));
    const QString wav = f.dir.filePath(QStringLiteral("long-%1.wav").arg(seconds));
    if (!QFileInfo::exists(wav) && !writeWav(wav, seconds)) {
        state.SkipWithError("cannot write the WAV file");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        peak = peakRssOf({f.program, QStringLiteral("transcribe"), QStringLiteral("--models"), f.root, wav});
        if (peak < 0) {
            state.SkipWithError("zelk transcribe failed");
            return;
        }
    }
    state.counters["peakRssMB"] = peak;
    state.counters["fileMB"] = double(QFileInfo(wav).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TranscribePeakMemory)->Arg(60)->Arg(300)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
