#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelk {

class AudioConverter;

// A WAV file's audio as interleaved float frames in −1…1.
struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> interleaved;

    std::size_t frames() const { return channels > 0 ? interleaved.size() / std::size_t(channels) : 0; }
};

// What Zelk accepts: rates outside this range are damaged headers or formats
// no microphone produces, and a longer file is not a dictation.
inline constexpr int minWavRate = 4000;
inline constexpr int maxWavRate = 384000;
inline constexpr int maxWavChannels = 32;
inline constexpr double maxWavSeconds = 4 * 3600;

// Reads RIFF/WAVE with integer PCM (8, 16, 24, 32 bit), IEEE float (32, 64
// bit) or the extensible form of either, block by block. A data chunk that
// claims more bytes than the file holds (an interrupted recording) is read up
// to the last whole frame.
class WavReader {
public:
    // Opens a regular file (never a FIFO or device) and reads its header.
    // Null with a reason in `error`, which names the file.
    static std::unique_ptr<WavReader> open(const QString& path, QString* error = nullptr);
    // Reads the header from `device` (open, seekable); the reader owns it.
    static std::unique_ptr<WavReader> fromDevice(std::unique_ptr<QIODevice> device, QString* error = nullptr);
    ~WavReader();

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Whole frames in the file (not what a damaged header claims).
    qint64 frames() const { return m_frames; }
    double seconds() const { return double(m_frames) / double(m_rate); }

    // The next frames (at most `maxFrames`), interleaved; empty at the end.
    // False with a reason when the file cannot be read.
    bool read(std::size_t maxFrames, std::vector<float>& out, QString* error = nullptr);

private:
    WavReader() = default;
    bool readHeader(QString* error);

    std::unique_ptr<QIODevice> m_device;
    quint16 m_format = 0;
    int m_sampleBytes = 0;
    int m_channels = 0;
    int m_rate = 0;
    qint64 m_frames = 0;
    qint64 m_framesRead = 0;
    std::vector<char> m_buffer;
};

// A whole WAV file in memory; anything unreadable answers nothing with a reason in `error`.
std::optional<WavAudio> parseWav(const QByteArray& bytes, QString* error = nullptr);

// 16 kHz mono IEEE-float WAV (format 3, 32 bits, with a fact chunk), as Zelk records.
QByteArray encodeWav(const std::vector<float>& mono16k);

// Interleaved frames of any supported rate and channel count in, 16 kHz mono
// out, channels averaged and the rate converted with the capture path's filter.
// finish() flushes the filter's look-ahead, so the output has exactly the
// input's duration.
class Mono16kStream {
public:
    // Null when the format cannot be converted.
    static std::unique_ptr<Mono16kStream> create(int sampleRate, int channels);
    ~Mono16kStream();

    std::vector<float> convert(const float* interleaved, std::size_t frames);
    std::vector<float> finish();

private:
    Mono16kStream(int sampleRate, int channels, std::unique_ptr<AudioConverter> converter);

    int m_rate;
    int m_channels;
    std::unique_ptr<AudioConverter> m_converter; // null when already 16 kHz mono
    qint64 m_framesIn = 0;
    qint64 m_samplesOut = 0;
};

// The whole audio as 16 kHz mono.
std::vector<float> to16kMono(const WavAudio& audio);

} // namespace zelk
