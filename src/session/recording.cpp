#include "session/recording.h"

#include "asr/audio_capture.h"
#include "asr/audio_recovery.h"
#include "core/log.h"
#include "core/texts/session.h"
#include "core/thread_poster.h"
#include "core/user_error.h"
#include "platform/system_sounds.h"
#include "session/app_state.h"
#include "session/microphone.h"
#include "session/transcriber.h"

namespace zelk {

Recording::Recording(AppState& state, SystemSounds& sounds, Clock& clock, Microphone& microphone, Transcriber& transcriber)
    : m_state(state), m_sounds(sounds), m_clock(clock), m_microphone(microphone), m_transcriber(transcriber) {}

Recording::~Recording() {
    m_microphoneWork.cancel();
    // The feed loop waits on the stream: finishing it lets the loop see its cancelled token and end.
    endStream();
    m_microphone.stop();
}

void Recording::begin(CancellationToken session, Hooks hooks) {
    m_session = std::move(session);
    m_hooks = std::move(hooks);
    m_microphoneWork.cancel();
    m_microphoneWork = CancellationSource::linkedTo(m_session);
    m_stall.reset();
    m_silence.reset();
    m_warned = m_recovering = m_microphoneLost = false;

    AsyncStream<std::vector<float>> stream;
    m_stream = stream;
    m_feed = spawn([this, stream](CancellationToken token) { return feed(stream, token); }, m_session);

    m_microphone.setOnConfigurationChange([this, token = m_session] {
        if (!token.isCancelled())
            interrupted(QStringLiteral("输入设备变化"));
    });
    spawn([this](CancellationToken token) { return open(token); }, m_microphoneWork.token());
}

Task<void> Recording::feed(AsyncStream<std::vector<float>> stream, CancellationToken token) {
    m_transcriber.beginSession();
    while (true) {
        auto next = stream.next();
        std::optional<std::vector<float>> samples = co_await std::move(next);
        if (!samples || token.isCancelled())
            co_return;
        Task<std::optional<SherpaStreamingASR::Partial>> feeding = m_transcriber.feed(std::move(*samples));
        const auto partial = co_await std::move(feeding);
        if (token.isCancelled())
            co_return;
        if (partial && m_state.session().isRecording())
            m_state.setCaption({partial->committed, partial->pending});
    }
}

Task<void> Recording::open(CancellationToken token) {
    Task<std::optional<Failure>> attempting = attempt();
    const std::optional<Failure> failure = co_await std::move(attempting);
    if (token.isCancelled())
        co_return;
    if (!failure) {
        armStallWatchdog();
        m_silence.emplace(
            m_clock, silenceWarningAfter, [this] { silent(); }, m_microphoneWork.token());
        m_silence->kick();
        co_return;
    }
    if (!m_state.session().isRecording())
        co_return;
    qCCritical(Log::audio()).noquote() << QStringLiteral("启动采集失败：%1").arg(failure->detail);
    endStream();
    m_feed.cancel();
    m_transcriber.endSession();
    if (m_hooks.captureFailed)
        m_hooks.captureFailed(*failure);
}

Task<std::optional<Recording::Failure>> Recording::attempt() {
    Microphone::ChunkHandler handler = [](std::vector<float>, float) {};
    if (m_stream) {
        // This runs on the audio thread: it holds the stream, the poster and the
        // token, never the recording's fields. A finished stream drops the samples.
        handler = [this, stream = *m_stream, poster = ThreadPoster::current(), token = m_session](std::vector<float> samples,
                                                                                                  float level) {
            stream.yield(std::move(samples));
            poster.post([this, token, level] {
                if (!token.isCancelled())
                    heard(level);
            });
        };
    }
    std::optional<Failure> failure;
    try {
        Task<void> starting = m_microphone.start(std::move(handler), captureTimeout);
        co_await std::move(starting);
    } catch (const CaptureError& e) {
        failure = Failure{e.logDetail(), e.errorCase() == CaptureError::Case::timeout,
                          e.errorCase() == CaptureError::Case::noInputDevice};
    } catch (const std::exception& e) {
        failure = Failure{logText(e), false, false};
    }
    co_return failure;
}

void Recording::heard(float level) {
    if (!m_state.session().isRecording())
        return;
    if (!m_state.micReady()) {
        m_state.setMicReady(true);
        m_sounds.play(Sound::firstFrame);
        qCDebug(Log::audio()) << "麦克风首帧到达，提示可说话";
        armStallWatchdog();
    } else if (m_stall && !m_recovering) {
        m_stall->kick();
    }
    m_state.setAudioLevel(level);
    if (level > voiceLevel) {
        if (m_silence)
            m_silence->kick();
        m_state.setMicWarning(false);
    }
}

void Recording::armStallWatchdog() {
    const Duration limit = m_state.micReady() ? stallAfterFirstChunk : stallBeforeFirstChunk;
    m_stall.emplace(
        m_clock, limit + stallGrace, [this] { stalled(); }, m_microphoneWork.token());
    m_stall->kick();
}

void Recording::stalled() {
    if (m_state.session().isRecording() && !m_recovering)
        interrupted(QStringLiteral("采集无数据"));
}

void Recording::silent() {
    if (!m_state.session().isRecording() || m_state.caption() != CaptionText{} || m_state.micWarning())
        return;
    m_state.setMicWarning(true);
    if (!m_warned) {
        m_warned = true;
        m_sounds.play(Sound::silenceWarning);
    }
}

void Recording::interrupted(const QString& reason) {
    if (!m_state.session().isRecording() || m_recovering)
        return;
    m_recovering = true;
    qCInfo(Log::audio()).noquote() << QStringLiteral("%1，重建采集续录").arg(reason);
    m_microphone.stop();
    if (m_stall)
        m_stall->stop();
    m_state.setMicNotice(uiText(txt::session::micReconnecting));
    spawn([this](CancellationToken token) { return reconnect(token); }, m_microphoneWork.token());
}

Task<void> Recording::reconnect(CancellationToken token) {
    for (const Duration delay : AudioRecovery::retryDelays) {
        Task<bool> sleeping = m_clock.sleep(delay, token);
        co_await std::move(sleeping);
        if (token.isCancelled() || !m_state.session().isRecording())
            co_return;
        Task<std::optional<Failure>> attempting = attempt();
        const std::optional<Failure> failure = co_await std::move(attempting);
        if (token.isCancelled())
            co_return;
        if (!failure) {
            armStallWatchdog();
            m_state.setMicNotice(std::nullopt);
            m_recovering = false;
            qCInfo(Log::audio()) << "采集已恢复";
            co_return;
        }
        qCCritical(Log::audio()).noquote() << QStringLiteral("重建采集失败：%1").arg(failure->detail);
    }
    if (!m_state.session().isRecording())
        co_return;
    m_recovering = false;
    m_microphoneLost = true;
    m_state.setMicNotice(std::nullopt);
    qCCritical(Log::audio()) << "麦克风无法恢复，提前收尾";
    if (m_hooks.microphoneLost)
        m_hooks.microphoneLost();
}

void Recording::stop() {
    m_microphoneWork.cancel();
    m_stall.reset();
    m_silence.reset();
    m_recovering = false;
    m_microphone.stop();
    m_state.setMicNotice(std::nullopt);
    m_state.setAudioLevel(0);
    m_state.setMicWarning(false);
    endStream();
}

void Recording::abandon() {
    m_microphoneWork.cancel();
    m_stall.reset();
    m_silence.reset();
    m_microphone.stop();
    m_recovering = false;
    endStream();
    m_feed.cancel();
    m_transcriber.endSession();
}

Task<void> Recording::drained() const {
    if (m_feed.isValid()) {
        Task<void> draining = m_feed.finished();
        co_await std::move(draining);
    }
}

void Recording::endStream() {
    if (m_stream)
        m_stream->finish();
    m_stream.reset();
}

} // namespace zelk
