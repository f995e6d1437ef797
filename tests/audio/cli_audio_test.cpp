// The headless commands, run as the built program against the private sound
// server and the loopback archive server.
#include "asr/asr_model_downloader.h"
#include "asr/model_locator.h"
#include "audio/model_archives.h"
#include "audio/pulse_daemon.h"
#include "support/loopback_http_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <cmath>

#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

class ZelkCommand : public testing::Test {
protected:
    void SetUp() override {
        program = qEnvironmentVariable("ZELK_BUILD_DIR") + "/zelk";
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << "the zelk program is not built";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.insert("LANG", "C.UTF-8");
        env.remove("ZELK_MODEL_DIR");
    }
    // Runs the program while this thread's event loop keeps serving.
    Outcome zelk(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        Outcome r;
        if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    void preferBase(const QString& base) {
        QDir().mkpath(home.path() + "/.config/Zelk");
        QFile prefs(home.path() + "/.config/Zelk/preferences.json");
        prefs.open(QIODevice::WriteOnly);
        prefs.write("{\"asrModelBase\": \"" + base.toUtf8() + "\"}");
    }

    QTemporaryDir home;
    QString program;
    QProcessEnvironment env;
};

// The catalogue line of a model: in use, state, size, languages, kind, name.
QString catalogueLine(bool inUse, const char* state, const QString& size, const QString& languages, const QString& kind,
                      const QString& name) {
    return QString::asprintf("%s %-8s %10s  %-16s %-11s ", inUse ? "*" : " ", state, qPrintable(size), qPrintable(languages),
                             qPrintable(kind)) +
           name + "\n";
}

TEST_F(ZelkCommand, ModelsListsTheCatalogueAndDownloadsTheModelsInUse) {
    LoopbackHttpServer server;
    server.setHandler([](const LoopbackHttpServer::Request& request) {
        const QString name = request.path.section('/', -1).chopped(int(strlen(".tar.bz2")));
        return Archives::get().bytes.contains(name) ? LoopbackHttpServer::Response::bytes(Archives::get().bytes[name])
                                                    : LoopbackHttpServer::Response::withStatus(404);
    });
    preferBase(server.baseUrl().toString() + "/models");

    Outcome status = zelk({"models"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.out.startsWith("streaming models (live caption):\n" + catalogueLine(true, "missing", "133.9 MB", "zh,en",
                                                                                           "transducer",
                                                                                           ModelLocator::streamingModelName)))
        << status.out.toStdString();
    EXPECT_TRUE(status.out.contains("final-pass models:\n" +
                                    catalogueLine(true, "missing", "878.7 MB", "zh,en", "qwen3", ModelLocator::qwen3ModelName)));
    EXPECT_TRUE(status.out.contains(
        catalogueLine(false, "missing", "~78.0 MB", "zh,en", "paraformer", "sherpa-onnx-paraformer-zh-small-2024-03-09")));
    EXPECT_TRUE(status.out.endsWith("\nto download: 1.01 GB\n"));

    Outcome download = zelk({"models", "download"});
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    EXPECT_TRUE(download.out.startsWith("downloading 1.01 GB\n"));
    EXPECT_TRUE(download.out.endsWith("done 100%\ninstalled\n")) << download.out.toStdString();
    EXPECT_EQ(server.requestCount("/models/" + ModelLocator::qwen3ModelName + ".tar.bz2"), 1);

    status = zelk({"models"});
    EXPECT_TRUE(
        status.out.contains(catalogueLine(true, "present", "133.9 MB", "zh,en", "transducer", ModelLocator::streamingModelName)));
    EXPECT_TRUE(status.out.contains(catalogueLine(true, "present", "878.7 MB", "zh,en", "qwen3", ModelLocator::qwen3ModelName)));
    EXPECT_TRUE(status.out.endsWith("\nall models present\n"));
    EXPECT_EQ(zelk({"models", "download"}).out, "all models present\n");
    const Outcome bogus = zelk({"models", "--bogus"});
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_TRUE(bogus.err.startsWith("zelk models: unknown subcommand '--bogus'\n")) << bogus.err.toStdString();
}

// A model of the catalogue is chosen for a role, listed as in use, and
// fetched from its publisher when the mirror does not have it.
TEST_F(ZelkCommand, ModelsUseChoosesACatalogueModelAndDownloadFetchesIt) {
    LoopbackHttpServer server;
    QTemporaryDir src;
    const QString name = "test-small-final-model";
    const QByteArray archive = Archives::make(src.path(), name, 1000);
    server.setHandler([&](const LoopbackHttpServer::Request& request) {
        return request.path == "/publisher/" + name + ".tar.bz2" ? LoopbackHttpServer::Response::bytes(archive)
                                                                 : LoopbackHttpServer::Response::withStatus(404);
    });
    preferBase(server.baseUrl().toString() + "/mirror");
    QFile catalogue(home.filePath("catalogue.json"));
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(QStringLiteral(R"({"models": [{"name": "%1", "role": "finalPass", "kind": "transducer",
        "languages": ["en"], "bytes": %2, "source": "%3/publisher", "files": [
        {"use": "encoder", "pattern": "encoder*.onnx"}, {"use": "decoder", "pattern": "decoder*.onnx"},
        {"use": "joiner", "pattern": "joiner*.onnx"}, {"use": "tokens", "pattern": "tokens.txt"}]}]})")
                        .arg(name)
                        .arg(archive.size())
                        .arg(server.baseUrl().toString())
                        .toUtf8());
    catalogue.close();
    env.insert("ZELK_MODEL_CATALOGUE", catalogue.fileName());

    const Outcome wrongRole = zelk({"models", "use", "streaming", name});
    EXPECT_EQ(wrongRole.exitCode, 2);
    EXPECT_TRUE(wrongRole.err.startsWith("zelk models: the catalogue has no streaming model named \"" + name + "\""));
    EXPECT_EQ(zelk({"models", "use", "sideways", name}).exitCode, 2);

    const Outcome use = zelk({"models", "use", "final", name});
    EXPECT_EQ(use.exitCode, 0) << use.err.toStdString();
    EXPECT_EQ(use.out, "final-pass model: " + name + "\nnot downloaded yet: run `zelk models download`\n");
    EXPECT_TRUE(
        zelk({"models"}).out.contains(catalogueLine(true, "missing", fileSizeLabel(archive.size()), "en", "transducer", name)));

    const Outcome download = zelk({"models", "download", name});
    EXPECT_EQ(download.exitCode, 0) << download.err.toStdString();
    EXPECT_EQ(server.requestCount("/mirror/" + name + ".tar.bz2"), 1);
    EXPECT_EQ(server.requestCount("/publisher/" + name + ".tar.bz2"), 1);
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.cache/zelk-asr/" + name + "/encoder.int8.onnx"));
    EXPECT_TRUE(
        zelk({"models"}).out.contains(catalogueLine(true, "present", fileSizeLabel(archive.size()), "en", "transducer", name)));
    EXPECT_EQ(zelk({"models", "download", "no-such-model"}).exitCode, 2);

    EXPECT_EQ(zelk({"models", "use", "final", "default"}).out,
              "final-pass model: " + ModelLocator::qwen3ModelName +
                  " (default)\nnot downloaded yet: run `zelk models download`\n");
}

TEST_F(ZelkCommand, ModelsDownloadFailureNamesTheCauseNotTheSettingsScreen) {
    LoopbackHttpServer server;
    server.setHandler([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::bytes("not an archive"); });
    preferBase(server.baseUrl().toString() + "/models");
    Outcome download = zelk({"models", "download"});
    EXPECT_EQ(download.exitCode, 1);
    EXPECT_TRUE(download.err.endsWith("zelk models: 127.0.0.1 did not send a model archive\n")) << download.err.toStdString();

    EXPECT_FALSE(download.err.contains("设置"));

    // The mirror the user chose answers 404 and the fallback cannot be reached
    // here: the mirror's answer is what the user reads.
    server.setHandler([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::withStatus(404); });
    download = zelk({"models", "download"});
    EXPECT_EQ(download.exitCode, 1);
    EXPECT_TRUE(download.err.endsWith("zelk models: Bad server response from 127.0.0.1 (HTTP 404)\n"))
        << download.err.toStdString();
}

// Stopped while unpacking: no helper process runs on, no staging folder or
// half model stays.
TEST_F(ZelkCommand, ModelsDownloadStoppedWhileUnpackingLeavesNothingBehind) {
    LoopbackHttpServer server;
    QTemporaryDir src;
    const QByteArray archive = Archives::makeSlowToUnpack(src.path(), ModelLocator::streamingModelName);
    server.setHandler([&](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::bytes(archive); });
    preferBase(server.baseUrl().toString() + "/models");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {"models", "download", ModelLocator::streamingModelName});
    QByteArray out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += p.readAllStandardOutput();
            return out.contains("unpacking") || p.state() == QProcess::NotRunning;
        },
        120000));
    ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
    const QString cache = home.path() + "/.cache/zelk-asr";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(cache + "/.unpacking-" + ModelLocator::streamingModelName); }));
    p.terminate();
    ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("zelk models: download stopped"));
    for (const QString& entry : QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(entry.startsWith(".unpacking") || entry == ".download.lock") << entry.toStdString();
    EXPECT_FALSE(QFileInfo::exists(cache + "/" + ModelLocator::streamingModelName));
}

TEST_F(ZelkCommand, RecordWritesTheMicrophoneAsSixteenKilohertzFloat) {
    PulseDaemon daemon;
    if (!daemon.failure().isEmpty())
        GTEST_SKIP() << daemon.failure().toStdString();
    env.insert("PULSE_SERVER", daemon.server());

    Outcome list = zelk({"record", "--list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_TRUE(list.out.contains(QRegularExpression("^testmic\t[^\n]+\n", QRegularExpression::MultilineOption)))
        << list.out.toStdString();
    EXPECT_FALSE(list.out.contains("speaker.monitor"));

    // One second of a 0.5 amplitude tone at 48 kHz, fed once the program's recording stream exists.
    QByteArray pcm;
    for (int i = 0; i < 48000; ++i) {
        const qint16 v = qint16(16384 * std::sin(2 * M_PI * 440 * i / 48000.0));
        char b[2];
        qToLittleEndian(v, b);
        pcm.append(b, 2);
    }
    std::thread feeder([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (daemon.pactl({"list", "source-outputs", "short"}).trimmed().isEmpty() &&
               std::chrono::steady_clock::now() < giveUp) {
            // each pactl call is its own pause
        }
        daemon.feed(pcm);
    });
    const QString wav = home.path() + "/take.wav";
    Outcome rec = zelk({"record", "1", wav});
    feeder.join();
    ASSERT_EQ(rec.exitCode, 0) << rec.err.toStdString();
    EXPECT_TRUE(rec.out.startsWith(wav + ": ")) << rec.out.toStdString();
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 58);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 3); // IEEE float
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 16000u);
    const quint32 dataBytes = qFromLittleEndian<quint32>(bytes.constData() + 54);
    EXPECT_EQ(qsizetype(dataBytes) + 58, bytes.size());
    EXPECT_GT(dataBytes / 4, 4000u);

    EXPECT_EQ(zelk({"record", "soon", wav}).exitCode, 2);
    EXPECT_EQ(zelk({"record", "-1", wav}).exitCode, 2);
}

// A wrong output is found before the microphone opens, so no recording is lost to it.
TEST_F(ZelkCommand, RecordChecksTheOutputFirst) {
    env.insert("PULSE_SERVER", "unix:/nonexistent/zelk-test/native");
    QFile plain(home.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString output;
        QString said;
    } cases[] = {{home.path(), home.path() + ": is a folder, not a file"},
                 {home.path() + "/plain/take.wav", home.path() + "/plain/take.wav: cannot create the folder"}};
    for (const auto& c : cases) {
        Outcome rec = zelk({"record", "1", c.output});
        EXPECT_EQ(rec.exitCode, 1);
        EXPECT_TRUE(rec.err.startsWith("zelk record: " + c.said)) << rec.err.toStdString();
        EXPECT_FALSE(rec.err.contains("microphone")) << rec.err.toStdString();
    }
    // A missing folder is made.
    Outcome rec = zelk({"record", "1", home.path() + "/new/folder/take.wav"});
    EXPECT_TRUE(rec.err.contains("the microphone failed to start")) << rec.err.toStdString();
    EXPECT_TRUE(QFileInfo(home.path() + "/new/folder").isDir());
}

// A disk too small for the recording is found before the microphone opens.
TEST_F(ZelkCommand, RecordRefusesADiskWithoutRoomBeforeRecording) {
    const QString mount = home.path() + "/small";
    ASSERT_TRUE(QDir().mkpath(mount));
    QProcess m;
    m.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mount});
    if (!m.waitForFinished(10000) || m.exitCode() != 0)
        GTEST_SKIP() << "this machine cannot mount a small file system (needs root)";
    env.insert("PULSE_SERVER", "unix:/nonexistent/zelk-test/native");
    Outcome rec = zelk({"record", "60", mount + "/take.wav"});
    QProcess::execute("umount", {mount});
    EXPECT_EQ(rec.exitCode, 1);
    EXPECT_TRUE(rec.err.startsWith("zelk record: " + mount + "/take.wav: ")) << rec.err.toStdString();
    EXPECT_TRUE(rec.err.contains("the recording needs up to 3.8 MB")) << rec.err.toStdString();
    EXPECT_FALSE(rec.err.contains("microphone")) << rec.err.toStdString();
}

TEST_F(ZelkCommand, RecordFailsWhenTheSoundServerGoesAwayAndKeepsWhatArrived) {
    PulseDaemon daemon;
    if (!daemon.failure().isEmpty())
        GTEST_SKIP() << daemon.failure().toStdString();
    env.insert("PULSE_SERVER", daemon.server());
    const QString wav = home.path() + "/take.wav";
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, {"record", "60", wav});
    ASSERT_TRUE(waitUntil(
        [&] {
            return !daemon.pactl({"list", "short", "source-outputs"}).trimmed().isEmpty();
        },
        30000))
        << "the recording stream never appeared";
    daemon.feed(QByteArray(48000, 0));
    daemon.pactl({"exit"});
    ASSERT_TRUE(waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000)) << "zelk record kept waiting";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("zelk record: the recording stopped after")) << err.toStdString();
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(4), "RIFF");
}

TEST_F(ZelkCommand, RecordWithoutASoundServerFails) {
    env.insert("PULSE_SERVER", "unix:/nonexistent/zelk-test/native");
    Outcome rec = zelk({"record", "1", home.path() + "/x.wav"});
    EXPECT_EQ(rec.exitCode, 1);
    EXPECT_TRUE(rec.err.contains("zelk record: the microphone failed to start: ")) << rec.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.path() + "/x.wav"));
    EXPECT_EQ(zelk({"record", "--list"}).exitCode, 1);
}

} // namespace
