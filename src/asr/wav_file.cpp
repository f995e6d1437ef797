#include "asr/wav_file.h"

#include "asr/audio_converter.h"
#include "core/regular_file.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelk {

namespace {

constexpr quint16 formatPcm = 1;
constexpr quint16 formatFloat = 3;
constexpr quint16 formatExtensible = 0xFFFE;

quint16 u16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
quint32 u32(const char* p) { return quint32(u16(p)) | (quint32(u16(p + 2)) << 16); }

bool failWith(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

float sampleAt(const char* p, quint16 format, int bytes) {
    if (format == formatFloat) {
        if (bytes == 4) {
            float f;
            std::memcpy(&f, p, 4);
            return std::isfinite(f) ? f : 0.0f;
        }
        double d;
        std::memcpy(&d, p, 8);
        return std::isfinite(d) ? float(d) : 0.0f;
    }
    switch (bytes) {
    case 1: return float(int(quint8(p[0])) - 128) / 128.0f;
    case 2: return float(qint16(u16(p))) / 32768.0f;
    case 3: {
        const qint32 v =
            qint32((quint32(quint8(p[0])) << 8) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 24)) >> 8;
        return float(v) / 8388608.0f;
    }
    default: return float(double(qint32(u32(p))) / 2147483648.0);
    }
}

// Frames per read when a whole file is wanted at once.
constexpr std::size_t wholeFileBlock = 1 << 16;

} // namespace

WavReader::~WavReader() = default;

std::unique_ptr<WavReader> WavReader::open(const QString& path, QString* error) {
    QString reason;
    auto file = openRegularFile(path, nullptr, &reason);
    if (!file) {
        failWith(error, reason);
        return nullptr;
    }
    auto reader = fromDevice(std::move(file), &reason);
    if (!reader)
        failWith(error, QStringLiteral("%1: %2").arg(path, reason));
    return reader;
}

std::unique_ptr<WavReader> WavReader::fromDevice(std::unique_ptr<QIODevice> device, QString* error) {
    std::unique_ptr<WavReader> reader(new WavReader);
    reader->m_device = std::move(device);
    if (!reader->readHeader(error))
        return nullptr;
    return reader;
}

bool WavReader::readHeader(QString* error) {
    QIODevice& in = *m_device;
    const QByteArray riff = in.read(12);
    if (riff.size() < 12 || std::memcmp(riff.constData(), "RIFF", 4) != 0 || std::memcmp(riff.constData() + 8, "WAVE", 4) != 0)
        return failWith(error, QStringLiteral("not a RIFF/WAVE file"));

    const qint64 size = in.size();
    quint16 format = 0, channels = 0, bits = 0, blockAlign = 0;
    quint32 rate = 0;
    bool haveFormat = false;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        if (!in.seek(pos))
            return failWith(error, in.errorString());
        const QByteArray header = in.read(8);
        if (header.size() < 8)
            break;
        const qint64 chunkSize = u32(header.constData() + 4);
        const qint64 body = pos + 8;
        const qint64 available = size - body;
        if (std::memcmp(header.constData(), "fmt ", 4) == 0) {
            const QByteArray fmt = in.read(std::min<qint64>(chunkSize, 40));
            if (chunkSize < 16 || fmt.size() < 16)
                return failWith(error, QStringLiteral("format chunk too short"));
            const char* f = fmt.constData();
            format = u16(f);
            channels = u16(f + 2);
            rate = u32(f + 4);
            blockAlign = u16(f + 12);
            bits = u16(f + 14);
            if (format == formatExtensible) {
                if (chunkSize < 40 || fmt.size() < 40)
                    return failWith(error, QStringLiteral("extensible format chunk too short"));
                format = u16(f + 24); // first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(header.constData(), "data", 4) == 0) {
            if (!haveFormat)
                return failWith(error, QStringLiteral("data before the format chunk"));
            const bool integer = format == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floating = format == formatFloat && (bits == 32 || bits == 64);
            if (!integer && !floating)
                return failWith(error, QStringLiteral("unsupported sample format %1 with %2 bits").arg(format).arg(bits));
            if (channels < 1 || channels > maxWavChannels)
                return failWith(
                    error, QStringLiteral("unsupported channel count %1 (1 to %2 are read)").arg(channels).arg(maxWavChannels));
            if (rate < quint32(minWavRate) || rate > quint32(maxWavRate))
                return failWith(error, QStringLiteral("unsupported sample rate %1 Hz (%2 to %3 Hz are read)")
                                           .arg(rate)
                                           .arg(minWavRate)
                                           .arg(maxWavRate));
            m_sampleBytes = bits / 8;
            if (blockAlign != channels * m_sampleBytes)
                return failWith(error, QStringLiteral("inconsistent block alignment"));
            m_format = format;
            m_channels = channels;
            m_rate = int(rate);
            m_frames = std::min<qint64>(chunkSize, std::max<qint64>(available, 0)) / blockAlign;
            if (seconds() > maxWavSeconds)
                return failWith(error, QStringLiteral("%1 s of audio is longer than the %2 s Zelk transcribes")
                                           .arg(qint64(seconds()))
                                           .arg(qint64(maxWavSeconds)));
            return in.seek(body) || failWith(error, in.errorString());
        }
        pos = body + chunkSize + (chunkSize & 1); // chunks are padded to even sizes
    }
    return failWith(error, haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"));
}

bool WavReader::read(std::size_t maxFrames, std::vector<float>& out, QString* error) {
    out.clear();
    const std::size_t frames = std::size_t(std::min<qint64>(qint64(maxFrames), m_frames - m_framesRead));
    if (frames == 0)
        return true;
    const std::size_t frameBytes = std::size_t(m_channels) * std::size_t(m_sampleBytes);
    m_buffer.resize(frames * frameBytes);
    const qint64 got = m_device->read(m_buffer.data(), qint64(m_buffer.size()));
    if (got < 0)
        return failWith(error, m_device->errorString());
    // A file cut while we read ends at its last whole frame.
    const std::size_t whole = std::size_t(got) / frameBytes;
    out.resize(whole * std::size_t(m_channels));
    const char* p = m_buffer.data();
    for (float& sample : out) {
        sample = sampleAt(p, m_format, m_sampleBytes);
        p += m_sampleBytes;
    }
    m_framesRead = whole < frames ? m_frames : m_framesRead + qint64(whole);
    return true;
}

std::optional<WavAudio> parseWav(const QByteArray& bytes, QString* error) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly); // bounded: bytes already in memory
    const auto reader = WavReader::fromDevice(std::move(buffer), error);
    if (!reader)
        return std::nullopt;
    WavAudio audio{reader->sampleRate(), reader->channels(), {}};
    audio.interleaved.reserve(std::size_t(reader->frames()) * std::size_t(reader->channels()));
    std::vector<float> block;
    while (reader->read(wholeFileBlock, block, error) && !block.empty())
        audio.interleaved.insert(audio.interleaved.end(), block.begin(), block.end());
    return audio;
}

QByteArray encodeWav(const std::vector<float>& mono16k) {
    const quint32 rate = AudioConverter::outputRate;
    const quint32 dataBytes = quint32(mono16k.size() * sizeof(float));
    QByteArray out;
    out.reserve(qsizetype(58 + dataBytes));
    auto le16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    auto le32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    out.append("RIFF");
    le32(4 + (8 + 18) + (8 + 4) + 8 + dataBytes);
    out.append("WAVEfmt ");
    le32(18);
    le16(formatFloat);
    le16(1); // channels
    le32(rate);
    le32(rate * 4); // byte rate
    le16(4);        // block align
    le16(32);       // bits
    le16(0);        // cbSize: float formats carry it, and a fact chunk
    out.append("fact");
    le32(4);
    le32(quint32(mono16k.size()));
    out.append("data");
    le32(dataBytes);
    for (float s : mono16k) {
        quint32 bits;
        std::memcpy(&bits, &s, 4);
        le32(bits);
    }
    return out;
}

std::unique_ptr<Mono16kStream> Mono16kStream::create(int sampleRate, int channels) {
    std::unique_ptr<AudioConverter> converter;
    if (sampleRate != int(AudioConverter::outputRate) || channels != 1) {
        converter = AudioConverter::create(sampleRate, channels);
        if (!converter)
            return nullptr;
    }
    return std::unique_ptr<Mono16kStream>(new Mono16kStream(sampleRate, channels, std::move(converter)));
}

Mono16kStream::Mono16kStream(int sampleRate, int channels, std::unique_ptr<AudioConverter> converter)
    : m_rate(sampleRate), m_channels(channels), m_converter(std::move(converter)) {}

Mono16kStream::~Mono16kStream() = default;

std::vector<float> Mono16kStream::convert(const float* interleaved, std::size_t frames) {
    m_framesIn += qint64(frames);
    std::vector<float> out =
        m_converter ? m_converter->convert(interleaved, frames) : std::vector<float>(interleaved, interleaved + frames);
    m_samplesOut += qint64(out.size());
    return out;
}

std::vector<float> Mono16kStream::finish() {
    if (!m_converter)
        return {};
    // The filter looks ahead: push silence through to get the last samples out.
    const std::vector<float> tail(std::size_t(m_rate / 10 + 64) * std::size_t(m_channels), 0.0f);
    std::vector<float> rest = m_converter->convert(tail.data(), tail.size() / std::size_t(m_channels));
    const qint64 expected = qint64(std::ceil(double(m_framesIn) * double(AudioConverter::outputRate) / double(m_rate)));
    rest.resize(std::size_t(std::clamp<qint64>(expected - m_samplesOut, 0, qint64(rest.size()))));
    m_samplesOut += qint64(rest.size());
    return rest;
}

std::vector<float> to16kMono(const WavAudio& audio) {
    auto stream = Mono16kStream::create(audio.sampleRate, audio.channels);
    if (!stream)
        return {};
    std::vector<float> out = stream->convert(audio.interleaved.data(), audio.frames());
    const std::vector<float> rest = stream->finish();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

} // namespace zelk
