#pragma once

#include "core/async_stream.h"
#include "core/cancellation.h"
#include "core/clock.h"
#include "core/task.h"
#include "core/timer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zelk {

class AppState;
class Microphone;
class SystemSounds;
class Transcriber;

// The microphone side of a session: opening the capture, feeding its samples
// in order to the transcriber while the caption follows, noticing a stalled or
// silent microphone, and reconnecting a lost one. One session at a time; main
// thread only, except the chunk handler it gives the microphone.
class Recording {
public:
    // Why the capture did not open, for the log.
    struct Failure {
        QString detail;
        bool timedOut = false;
        bool noMicrophone = false;
    };
    struct Hooks {
        // The capture did not open while the session recorded; the recording has ended.
        std::function<void(const Failure&)> captureFailed;
        // No reconnect succeeded: the session should end with what it has.
        std::function<void()> microphoneLost;
    };

    static constexpr double captureTimeout = 20.0;
    static constexpr float voiceLevel = 0.08f;
    static constexpr Duration stallBeforeFirstChunk = seconds(8);
    static constexpr Duration stallAfterFirstChunk = seconds(2);
    // A stall is declared this long past its limit, so a block that is merely
    // late never restarts a working microphone.
    static constexpr Duration stallGrace = seconds(1);
    static constexpr Duration silenceWarningAfter = seconds(5);

    Recording(AppState& state, SystemSounds& sounds, Clock& clock, Microphone& microphone, Transcriber& transcriber);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Opens the microphone and feeds what it hears, under the session's token.
    void begin(CancellationToken session, Hooks hooks);
    // Closes the microphone; what is queued is still fed.
    void stop();
    // Closes the microphone, drops what is queued and ends the transcriber's session.
    void abandon();
    // Resumes once everything queued has been fed (at once when nothing is).
    Task<void> drained() const;

    bool isRecovering() const { return m_recovering; }
    // Reconnecting gave up during this session.
    bool microphoneLost() const { return m_microphoneLost; }

private:
    Task<void> feed(AsyncStream<std::vector<float>> stream, CancellationToken token);
    Task<void> open(CancellationToken token);
    Task<std::optional<Failure>> attempt();
    void heard(float level);
    void armStallWatchdog();
    void stalled();
    void silent();
    void interrupted(const QString& reason);
    Task<void> reconnect(CancellationToken token);
    void endStream();

    AppState& m_state;
    SystemSounds& m_sounds;
    Clock& m_clock;
    Microphone& m_microphone;
    Transcriber& m_transcriber;

    Hooks m_hooks;
    CancellationToken m_session;
    // The producer end of the samples; present only while the session records.
    std::optional<AsyncStream<std::vector<float>>> m_stream;
    TaskHandle m_feed;
    // The capture attempts, the reconnects and the watchdogs of the open microphone.
    CancellationSource m_microphoneWork;
    std::optional<Watchdog> m_stall;
    std::optional<Watchdog> m_silence;
    bool m_recovering = false;
    bool m_microphoneLost = false;
    bool m_warned = false;
};

} // namespace zelk
