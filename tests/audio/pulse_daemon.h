#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zelk::test {

// A private PulseAudio daemon for one test: its own runtime folder and socket, a
// null sink, and a microphone "testmic" (48 kHz mono s16) fed through a FIFO.
class PulseDaemon {
public:
    PulseDaemon();
    ~PulseDaemon();

    // Empty when the daemon runs; otherwise why it could not start.
    const QString& failure() const { return m_failure; }
    QString server() const; // "unix:<socket>"
    QString micFifo() const;

    // Runs pactl against this daemon; answers its standard output (empty on failure).
    QByteArray pactl(const QStringList& args, bool* ok = nullptr) const;
    // Writes 16-bit samples into the microphone FIFO (blocks until written).
    // The source passes on at once whatever arrives, however much it is.
    bool feed(const QByteArray& s16le) const;
    // The same at the pace of a real microphone, 20 ms at a time (blocks for
    // the audio's duration): a program that converts more slowly than a burst
    // arrives (a sanitised build) still has all of it when the stop key comes.
    bool feedInRealTime(const QByteArray& s16le) const;
    void suspend();
    void resume();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_failure;
    bool m_suspended = false;
};

// `seconds` of silence as 48 kHz mono s16le, for the microphone FIFO.
inline QByteArray silence48k(double seconds) { return QByteArray(qsizetype(seconds * 48000) * 2, '\0'); }

// `text` spoken by espeak-ng as 48 kHz mono s16le (and, when asked, as 16 kHz
// float); empty when espeak-ng or sox is missing.
QByteArray speech48k(const QString& text, QByteArray* reference16kFloat = nullptr);

// Speech at 48 kHz mono s16le made with espeak-ng and sox, and the same speech
// as sox converts it to 16 kHz float; empty when the tools are missing.
struct SpeechSample {
    QByteArray pcm48k;
    std::vector<float> reference16k;
    static const SpeechSample& get();
};

} // namespace zelk::test
