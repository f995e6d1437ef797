#include "asr/wav_file.h"

// The table names only the fields each case changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <functional>

#include <sys/stat.h>

using namespace zelk;

namespace {

// A little WAV writer for the table below.
struct WavSpec {
    quint16 format = 1;
    quint16 channels = 1;
    quint32 rate = 16000;
    quint16 bits = 16;
    quint16 blockAlign = 0; // 0 = consistent
    bool extensible = false;
    QByteArray extraChunk; // placed between fmt and data
    QByteArray samples;
    qint64 claimedDataSize = -1;
    bool dataFirst = false;
};

QByteArray le16(quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray makeWav(const WavSpec& s) {
    const quint16 align = s.blockAlign ? s.blockAlign : quint16(s.channels * s.bits / 8);
    QByteArray fmt = le16(s.extensible ? 0xFFFE : s.format) + le16(s.channels) + le32(s.rate) + le32(s.rate * align) +
                     le16(align) + le16(s.bits);
    if (s.extensible)
        fmt += le16(22) + le16(s.bits) + le32(0) + le16(s.format) + QByteArray(14, '\x01');
    const QByteArray fmtChunk = "fmt " + le32(quint32(fmt.size())) + fmt;
    const QByteArray dataChunk =
        "data" + le32(s.claimedDataSize >= 0 ? quint32(s.claimedDataSize) : quint32(s.samples.size())) + s.samples;
    const QByteArray body = s.dataFirst ? dataChunk + fmtChunk : fmtChunk + s.extraChunk + dataChunk;
    return "RIFF" + le32(quint32(4 + body.size())) + "WAVE" + body;
}

QByteArray int16s(std::initializer_list<qint16> v) {
    QByteArray b;
    for (qint16 x : v)
        b += le16(quint16(x));
    return b;
}

struct ParseCase {
    const char* name;
    WavSpec format;
    std::vector<float> expected; // empty with `error` set: must fail
    int channels = 1;
    bool error = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class WavParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WavParse, ReadsOrRefuses) {
    QString error;
    const auto audio = parseWav(makeWav(GetParam().format), &error);
    if (GetParam().error) {
        EXPECT_FALSE(audio);
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ASSERT_TRUE(audio) << error.toStdString();
    EXPECT_EQ(audio->channels, GetParam().channels);
    ASSERT_EQ(audio->interleaved.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < audio->interleaved.size(); ++i)
        EXPECT_NEAR(audio->interleaved[i], GetParam().expected[i], 1e-6) << i;
}

QByteArray floats(std::initializer_list<float> v) {
    QByteArray b;
    for (float x : v)
        b.append(reinterpret_cast<const char*>(&x), sizeof x);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavParse,
    ::testing::Values(
        ParseCase{"pcm16", {.samples = int16s({0, 16384, -32768, 32767})}, {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}},
        ParseCase{"pcm8", {.bits = 8, .samples = QByteArray("\x80\xC0\x00", 3)}, {0.0f, 0.5f, -1.0f}},
        ParseCase{"pcm24", {.bits = 24, .samples = QByteArray("\x00\x00\x40\x00\x00\x80", 6)}, {0.5f, -1.0f}},
        ParseCase{"pcm32", {.bits = 32, .samples = le32(0x40000000u)}, {0.5f}},
        ParseCase{
            "float stereo", {.format = 3, .channels = 2, .bits = 32, .samples = floats({0.25f, -0.25f})}, {0.25f, -0.25f}, 2},
        ParseCase{"float not finite is silence",
                  {.format = 3, .bits = 32, .samples = floats({NAN, INFINITY, 0.5f})},
                  {0.0f, 0.0f, 0.5f}},
        ParseCase{"extensible pcm", {.extensible = true, .samples = int16s({16384})}, {0.5f}},
        ParseCase{
            "odd chunk padded", {.extraChunk = "LIST" + le32(3) + QByteArray("abc\0", 4), .samples = int16s({16384})}, {0.5f}},
        ParseCase{"interrupted recording",
                  {.samples = int16s({16384, 16384}) + QByteArray(1, 0), .claimedDataSize = 0x7FFFFFFF},
                  {0.5f, 0.5f}},
        ParseCase{"data before fmt", {.samples = int16s({1}), .dataFirst = true}, {}, 1, true},
        ParseCase{"12-bit", {.bits = 12, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"bad block align", {.blockAlign = 7, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"no channels", {.channels = 0, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"zero rate", {.rate = 0, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"one hertz", {.rate = 1, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"below the lowest rate", {.rate = minWavRate - 1, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"lowest rate", {.rate = minWavRate, .samples = int16s({16384})}, {0.5f}},
        ParseCase{"above the highest rate", {.rate = maxWavRate + 1, .samples = int16s({1})}, {}, 1, true},
        ParseCase{"33 channels", {.channels = 33, .samples = QByteArray(66, 0)}, {}, 1, true},
        ParseCase{"a-law", {.format = 6, .bits = 8, .samples = QByteArray(4, 0)}, {}, 1, true}),
    [](const auto& info) {
        QString n = QString::fromLatin1(info.param.name);
        n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return n.toStdString();
    });

TEST(WavParse, NotAWaveFile) {
    QString error;
    EXPECT_FALSE(parseWav(QByteArray("RIFF\x04\0\0\0AVI ", 12), &error));
    EXPECT_FALSE(parseWav(QByteArray(), &error));
    EXPECT_FALSE(parseWav(QByteArray("RIFF\x04\0\0\0WAVE", 12), &error)); // no chunks at all
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

struct OpenCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make; // answers the path to open
    const char* errorPart;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class WavOpen : public ::testing::TestWithParam<OpenCase> {};

// Whatever is wrong, the answer comes at once and names the file and the cause.
TEST_P(WavOpen, RefusesNamingTheFile) {
    QTemporaryDir dir;
    const QString path = GetParam().make(dir);
    QString error;
    EXPECT_FALSE(WavReader::open(path, &error));
    EXPECT_TRUE(error.startsWith(path + ": ")) << error.toStdString();
    EXPECT_TRUE(error.contains(GetParam().errorPart)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, WavOpen,
    ::testing::Values(
        OpenCase{"missing", [](const QTemporaryDir& d) { return d.filePath("absent.wav"); }, "No such file"},
        OpenCase{"folder", [](const QTemporaryDir& d) { return d.path(); }, "folder"},
        OpenCase{"fifo",
                 [](const QTemporaryDir& d) {
                     ::mkfifo(QFile::encodeName(d.filePath("mic.wav")).constData(), 0600);
                     return d.filePath("mic.wav");
                 },
                 "not a regular file"},
        OpenCase{"endlessDevice", [](const QTemporaryDir&) { return QStringLiteral("/dev/zero"); }, "not a regular file"},
        OpenCase{"empty",
                 [](const QTemporaryDir& d) {
                     writeFile(d.filePath("e.wav"), {});
                     return d.filePath("e.wav");
                 },
                 "not a RIFF/WAVE file"},
        OpenCase{"implausibleRate",
                 [](const QTemporaryDir& d) {
                     writeFile(d.filePath("r.wav"), makeWav({.rate = 1, .bits = 8, .samples = QByteArray(2000, '\x80')}));
                     return d.filePath("r.wav");
                 },
                 "unsupported sample rate 1 Hz"},
        // Sparse: four hours and one frame at the lowest rate, without the disk space.
        OpenCase{"longerThanTheLimit",
                 [](const QTemporaryDir& d) {
                     const QString path = d.filePath("long.wav");
                     const qint64 frames = qint64(maxWavSeconds) * minWavRate + 1;
                     QByteArray header = makeWav({.rate = quint32(minWavRate), .bits = 8, .claimedDataSize = frames});
                     writeFile(path, header);
                     QFile f(path);
                     f.resize(header.size() + frames);
                     return path;
                 },
                 "longer than"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is read in blocks: the blocks join to exactly the whole file's audio,
// also after conversion, at any block size.
TEST(WavReader, BlocksJoinToTheWholeFile) {
    QTemporaryDir dir;
    QByteArray pcm;
    for (int i = 0; i < 22254 / 2; ++i)
        pcm += int16s({qint16(12000 * std::sin(i * 0.05)), qint16(-8000 * std::sin(i * 0.031))});
    const QByteArray bytes = makeWav({.channels = 2, .rate = 22254, .samples = pcm});
    const QString path = dir.filePath("odd.wav");
    writeFile(path, bytes);
    const auto whole = parseWav(bytes);
    ASSERT_TRUE(whole);
    const std::vector<float> expected = to16kMono(*whole);
    EXPECT_EQ(expected.size(), std::size_t(std::ceil(double(whole->frames()) * 16000.0 / 22254.0)));

    for (std::size_t block : {std::size_t(1), std::size_t(777), std::size_t(1) << 16}) {
        QString error;
        const auto reader = WavReader::open(path, &error);
        ASSERT_TRUE(reader) << error.toStdString();
        EXPECT_EQ(reader->frames(), qint64(whole->frames()));
        auto stream = Mono16kStream::create(reader->sampleRate(), reader->channels());
        std::vector<float> out, piece;
        while (reader->read(block, piece, &error) && !piece.empty()) {
            const auto converted = stream->convert(piece.data(), piece.size() / 2);
            out.insert(out.end(), converted.begin(), converted.end());
        }
        const auto rest = stream->finish();
        out.insert(out.end(), rest.begin(), rest.end());
        ASSERT_EQ(out.size(), expected.size()) << "block " << block;
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-6f) << "block " << block << " sample " << i;
    }
}

TEST(WavEncode, RoundTripsThroughTheReaderAsSixteenKilohertzMonoFloat) {
    const std::vector<float> samples{0.0f, 0.5f, -1.0f, 0.25f, 1.0f, -0.125f};
    const QByteArray bytes = encodeWav(samples);
    EXPECT_EQ(bytes.size(), 58 + qsizetype(samples.size()) * 4);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 3); // IEEE float
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    EXPECT_EQ(bytes.mid(38, 4), "fact");
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 46), quint32(samples.size()));
    const auto audio = parseWav(bytes);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 16000);
    EXPECT_EQ(audio->channels, 1);
    EXPECT_EQ(audio->interleaved, samples);
    EXPECT_TRUE(parseWav(encodeWav({}))->interleaved.empty());
}

// A 1 kHz tone at 48 kHz stereo comes out as the same tone at 16 kHz mono.
TEST(WavConversion, ResamplesAndMixesDown) {
    WavAudio audio{48000, 2, {}};
    const int frames = 48000;
    for (int i = 0; i < frames; ++i) {
        const float v = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
        audio.interleaved.push_back(v);
        audio.interleaved.push_back(v * 0.5f); // mixed: 0.375 amplitude
    }
    const auto out = to16kMono(audio);
    ASSERT_EQ(out.size(), 16000u);
    int crossings = 0;
    float peak = 0;
    for (std::size_t i = 200; i < out.size() - 200; ++i) {
        crossings += (out[i - 1] < 0) != (out[i] < 0);
        peak = std::max(peak, std::abs(out[i]));
    }
    EXPECT_NEAR(crossings, 2 * 1000 * (out.size() - 400) / 16000, 4);
    EXPECT_NEAR(peak, 0.375f, 0.01f);
    // The end of the file is not lost to the filter's look-ahead.
    EXPECT_GT(std::abs(out[out.size() - 3]) + std::abs(out[out.size() - 2]) + std::abs(out.back()), 0.05f);

    WavAudio direct{16000, 1, {0.1f, 0.2f}};
    EXPECT_EQ(to16kMono(direct), direct.interleaved);
}

} // namespace
