#include "asr/model_locator.h"
#include "asr_test_support.h"
#include "core/texts/asr.h"
#include "core/texts/dictation.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

#include <functional>

#include <sys/stat.h>

using namespace zelk;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// `zelk transcribe` as the user runs it, with HOME in a throwaway folder.
class TranscribeCommand : public ::testing::Test {
protected:
    Outcome run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ZELK_MODEL_DIR"));
        p.setProcessEnvironment(env);
        p.start(test::zelkExecutable(), QStringList{QStringLiteral("transcribe")} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // 16-bit PCM at 22.05 kHz stereo, so the command has to convert.
    QString writeWav(const std::vector<float>& mono16k) {
        QByteArray pcm;
        const double ratio = 22050.0 / 16000.0;
        const std::size_t frames = std::size_t(double(mono16k.size()) * ratio);
        for (std::size_t i = 0; i < frames; ++i) {
            const float v = mono16k[std::min(mono16k.size() - 1, std::size_t(double(i) / ratio))];
            const qint16 s = qint16(std::clamp(v, -1.0f, 1.0f) * 32767);
            for (int c = 0; c < 2; ++c) {
                char b[2];
                qToLittleEndian(s, b);
                pcm.append(b, 2);
            }
        }
        auto le = [](quint32 v, int n) {
            QByteArray b(n, 0);
            for (int i = 0; i < n; ++i)
                b[i] = char((v >> (8 * i)) & 0xFF);
            return b;
        };
        const QByteArray wav = "RIFF" + le(36 + quint32(pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) +
                               le(22050, 4) + le(22050 * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(quint32(pcm.size()), 4) + pcm;
        const QString path = home.path() + QStringLiteral("/speech.wav");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(wav);
        return path;
    }

    void install(const QString& name, const QString& source) {
        QDir().mkpath(modelRoot.path());
        QFile::link(source, QDir(modelRoot.path()).filePath(name));
    }

    test::TestHome home; // the child inherits HOME and the XDG folders
    QTemporaryDir modelRoot;
};

const auto phrases = [] {
    return test::concat({test::noise(0.5), test::silence(1.2), test::noise(0.6, 0.3f, 2), test::silence(0.5)});
};

TEST_F(TranscribeCommand, PrintsTheFinalTranscriptWithTheUsersHotwordsGuarded) {
    install(ModelLocator::streamingModelName, test::syntheticModel(QStringLiteral("streaming")));
    install(ModelLocator::transducerModelName, test::syntheticModel(QStringLiteral("offline-talking")));
    // The user's dictionary makes ZOOM a hotword; the drafts show no trace of it.
    const QString dictionary = home.path() + QStringLiteral("/.local/share/Zelk/dictionary.json");
    QDir().mkpath(QFileInfo(dictionary).path());
    QFile f(dictionary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(["ZOOM"])");
    f.close();

    const Outcome r = run({QStringLiteral("--models"), modelRoot.path(), writeWav(phrases())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("OPEN NOW OPEN NOW\n"));
}

TEST_F(TranscribeCommand, JsonReportsSegmentsWithDraftsFinalTextsAndTimings) {
    install(ModelLocator::streamingModelName, test::syntheticModel(QStringLiteral("streaming")));
    install(ModelLocator::transducerModelName, test::syntheticModel(QStringLiteral("offline-talking")));
    const Outcome r = run({QStringLiteral("--json"), QStringLiteral("--models"), modelRoot.path(), writeWav(phrases())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value("text").toString(), QStringLiteral("OPEN ZOOM NOW OPEN ZOOM NOW"));
    EXPECT_TRUE(o.value("draft").toString().startsWith(QStringLiteral("OPEN")));
    EXPECT_NEAR(o.value("duration").toDouble(), 2.8, 0.01);
    const QJsonArray segments = o.value("segments").toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].toObject().value("start").toDouble(), 0.0);
    EXPECT_EQ(segments[1].toObject().value("start").toDouble(), segments[0].toObject().value("end").toDouble());
    EXPECT_EQ(segments[0].toObject().value("final").toString(), QStringLiteral("OPEN ZOOM NOW"));
    EXPECT_TRUE(segments[0].toObject().value("draft").toString().startsWith(QStringLiteral("OPEN")));
    EXPECT_GE(segments[0].toObject().value("decodeMs").toDouble(), 0.0);
    EXPECT_TRUE(o.contains("streamingMs"));
    EXPECT_TRUE(o.contains("finishMs"));
}

TEST_F(TranscribeCommand, RealSpeechFile) {
    const QString model = test::sharedModelsDir();
    if (model.isEmpty())
        GTEST_SKIP() << "real model folder ../shared/models/streaming-en-zipformer-3.3M is absent";
    const auto speech = test::speech(QStringLiteral("Open the file and save the document."));
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng or sox is missing";
    // Through the environment root this time.
    install(ModelLocator::streamingModelName, model);
    install(ModelLocator::transducerModelName, test::syntheticModel(QStringLiteral("offline-silent")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_MODEL_DIR"), modelRoot.path());
    p.setProcessEnvironment(env);
    p.start(test::zelkExecutable(), {QStringLiteral("transcribe"), writeWav(test::concat({speech, test::silence(0.5)}))});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("OPEN THE FILE"))) << out.toStdString();
}

TEST_F(TranscribeCommand, MissingModelsFailWithTheUserMessage) {
    const Outcome r = run({QStringLiteral("--models"), modelRoot.path(), writeWav(test::noise(0.5))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(uiText(txt::asr::modelNotFound))) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
}

TEST_F(TranscribeCommand, BrokenModelFailsCleanly) {
    install(ModelLocator::streamingModelName, test::syntheticModel(QStringLiteral("broken-no-model-type")));
    install(ModelLocator::transducerModelName, test::syntheticModel(QStringLiteral("offline-silent")));
    const Outcome r = run({QStringLiteral("--models"), modelRoot.path(), writeWav(test::noise(0.5))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(uiText(txt::asr::engineFailed))) << r.err.toStdString();
}

struct UsageCase {
    const char* name;
    QStringList args;
    int exitCode;
    const char* errPart; // what the message must say
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
class TranscribeUsage : public TranscribeCommand, public ::testing::WithParamInterface<UsageCase> {};
TEST_P(TranscribeUsage, SaysWhatWasWrong) {
    const Outcome r = run(GetParam().args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().errPart))) << r.err.toStdString();
    if (GetParam().exitCode == 2) {
        EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: zelk transcribe "))) << r.err.toStdString();
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscribeUsage,
    ::testing::Values(UsageCase{"noFile", {}, 2, "zelk transcribe: no WAV file given"}, UsageCase{"help", {"--help"}, 0, ""},
                      UsageCase{"unknownOption", {"--bogus", "x.wav"}, 2, "bogus"},
                      UsageCase{"chunkTooSmall",
                                {"--chunk-ms", "5", "x.wav"},
                                2,
                                "--chunk-ms takes a whole number of milliseconds from 10 to 10000, not '5'"},
                      UsageCase{"chunkNotANumber", {"--chunk-ms", "fast", "x.wav"}, 2, "not 'fast'"},
                      UsageCase{"twoFiles", {"a.wav", "b.wav"}, 2, "one WAV file at a time"},
                      UsageCase{"missingFile", {"/nonexistent.wav"}, 1, "zelk transcribe: /nonexistent.wav: No such file"},
                      UsageCase{"missingModelRoot",
                                {"--models", "/nonexistent-models", "x.wav"},
                                1,
                                "--models /nonexistent-models: no such folder"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HostileFileCase {
    const char* name;
    std::function<QString(const QString& folder)> make; // answers the path to transcribe
    const char* errPart;
};
void PrintTo(const HostileFileCase& c, std::ostream* os) { *os << c.name; }
class TranscribeHostileFile : public TranscribeCommand, public ::testing::WithParamInterface<HostileFileCase> {};

// Refused before any model loads, with the file's name and the cause.
TEST_P(TranscribeHostileFile, FailsCleanlyNamingTheFile) {
    const QString path = GetParam().make(home.path());
    const Outcome r = run({path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("zelk transcribe: %1: %2").arg(path, QString::fromUtf8(GetParam().errPart))))
        << r.err.toStdString();
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A 16-bit mono WAV header claiming `rate` over `data`.
QByteArray wavWith(quint32 rate, const QByteArray& data) {
    auto le = [](quint32 v, int n) {
        QByteArray b(n, 0);
        for (int i = 0; i < n; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    return "RIFF" + le(36 + quint32(data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) +
           le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(quint32(data.size()), 4) + data;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TranscribeHostileFile,
    ::testing::Values(
        HostileFileCase{"fifo",
                        [](const QString& d) {
                            ::mkfifo(QFile::encodeName(d + "/mic.wav").constData(), 0600);
                            return d + "/mic.wav";
                        },
                        "not a regular file"},
        HostileFileCase{"endlessDevice", [](const QString&) { return QStringLiteral("/dev/zero"); }, "not a regular file"},
        HostileFileCase{"folder", [](const QString& d) { return d; }, "is a folder"},
        HostileFileCase{"oneHertz", [](const QString& d) { return writeBytes(d + "/slow.wav", wavWith(1, QByteArray(2048, 0))); },
                        "unsupported sample rate 1 Hz"},
        HostileFileCase{"notAWav", [](const QString& d) { return writeBytes(d + "/text.wav", "hello"); },
                        "not a RIFF/WAVE file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing to hear is the same answer as an empty `zelk text`.
TEST_F(TranscribeCommand, AnEmptyRecordingIsNothingHeard) {
    install(ModelLocator::streamingModelName, test::syntheticModel(QStringLiteral("streaming")));
    install(ModelLocator::transducerModelName, test::syntheticModel(QStringLiteral("offline-talking")));
    const Outcome r =
        run({QStringLiteral("--models"), modelRoot.path(), writeBytes(home.path() + "/empty.wav", wavWith(16000, {}))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains(QStringLiteral("zelk transcribe: ") + uiText(txt::dictation::nothingHeard)))
        << r.err.toStdString();
}

// Read-only commands leave a damaged dictionary where it is and say so, alike.
TEST_F(TranscribeCommand, MalformedDictionaryIsReportedNotMovedLikeTheTextCommand) {
    install(ModelLocator::streamingModelName, test::syntheticModel(QStringLiteral("streaming")));
    install(ModelLocator::transducerModelName, test::syntheticModel(QStringLiteral("offline-talking")));
    const QString folder = home.path() + QStringLiteral("/.local/share/Zelk");
    QDir().mkpath(folder);
    const QString dictionary = writeBytes(folder + "/dictionary.json", "[\"ZOOM\", 3");
    const QString wav = writeWav(phrases());

    const Outcome r = run({QStringLiteral("--models"), modelRoot.path(), wav});
    QProcess text;
    text.start(test::zelkExecutable(), {QStringLiteral("text"), QStringLiteral("hello")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString textErr = QString::fromUtf8(text.readAllStandardError());

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(text.exitCode(), 1);
    const QString said =
        QStringLiteral("cannot read the personal dictionary (%1: not a JSON array of strings); it is left unchanged")
            .arg(dictionary);
    EXPECT_TRUE(r.err.contains(QStringLiteral("zelk transcribe: ") + said)) << r.err.toStdString();
    EXPECT_TRUE(textErr.contains(QStringLiteral("zelk text: ") + said)) << textErr.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("dictionary.json")});
}

// An explicit model folder is the whole choice: the cache's models are not mixed in.
TEST_F(TranscribeCommand, ExplicitModelFolderIsNotMixedWithTheCache) {
    install(ModelLocator::streamingModelName, test::syntheticModel(QStringLiteral("streaming")));
    const QString cache = home.path() + QStringLiteral("/.cache/zelk-asr");
    QDir().mkpath(cache);
    QFile::link(test::syntheticModel(QStringLiteral("offline-talking")),
                cache + QLatin1Char('/') + ModelLocator::transducerModelName);
    const Outcome r = run({QStringLiteral("--models"), modelRoot.path(), writeWav(phrases())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(uiText(txt::asr::modelNotFound))) << r.err.toStdString();
}

} // namespace
