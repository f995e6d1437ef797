#include "platform/linux/desktop_sounds.h"
#include "platform/linux/pulse_loop_lock.h"

#include "core/log.h"

#include <QFile>
#include <QtEndian>

#include <pulse/pulseaudio.h>

#include <array>
#include <atomic>
#include <optional>

#include <gio/gio.h>

namespace zelk {

namespace {

constexpr std::array<Sound, 6> allSounds{Sound::stop,       Sound::cancel,         Sound::error,
                                         Sound::firstFrame, Sound::silenceWarning, Sound::delivered};

// 16-bit PCM samples and their format, as the server's cache takes them.
struct Pcm {
    pa_sample_spec sample{PA_SAMPLE_INVALID, 0, 0};
    QByteArray data;
    bool valid() const { return sample.format != PA_SAMPLE_INVALID && !data.isEmpty(); }
};

// The "fmt " and "data" chunks of a 16-bit PCM WAV file.
Pcm readWav(const QByteArray& file) {
    Pcm pcm;
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return pcm;
    qsizetype at = 12;
    bool format = false;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        if (size > quint32(file.size() - body))
            break;
        if (id == "fmt " && size >= 16) {
            const char* f = file.constData() + body;
            const bool pcm16 = qFromLittleEndian<quint16>(f) == 1 && qFromLittleEndian<quint16>(f + 14) == 16;
            pcm.sample = {PA_SAMPLE_S16LE, qFromLittleEndian<quint32>(f + 4), uint8_t(qFromLittleEndian<quint16>(f + 2))};
            format = pcm16 && pa_sample_spec_valid(&pcm.sample);
        } else if (id == "data") {
            pcm.data = file.mid(body, size);
        }
        at = body + size + (size & 1);
    }
    if (!format)
        pcm.sample.format = PA_SAMPLE_INVALID;
    return pcm;
}

} // namespace

// The connection to the server and the sounds in its cache. Callbacks run on
// the loop's thread with the loop lock held; the main thread takes the lock
// only to start an operation, never to wait for one.
struct DesktopSounds::Player {
    std::array<Pcm, allSounds.size()> pcm;
    QByteArray server;
    pa_threaded_mainloop* loop = nullptr;
    // Guarded by the loop lock.
    pa_context* context = nullptr;
    int generation = 0; // of `context`: uploads of an older one count for nothing
    std::array<bool, allSounds.size()> uploaded{};
    std::optional<Sound> pending; // asked for before its upload ended
    std::atomic<int> uploadedCount{0};
    std::atomic<int> played{0};
    std::atomic<int> failed{0};

    struct Upload {
        Player* player;
        Sound sound;
        int generation;
        qsizetype written = 0;
    };

    ~Player() {
        if (!loop)
            return;
        {
            PulseLoopLock lock(loop);
            dropContext();
        }
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    void dropContext() {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context); // ends the uploads still running, through their callbacks
        pa_context_unref(context);
        context = nullptr;
        uploaded.fill(false);
        uploadedCount = 0;
    }

    // A context that failed or was refused is replaced: the server may be back.
    void ensureContext() {
        if (context && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return;
        dropContext();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Zelk");
        if (!context)
            return;
        ++generation;
        pa_context_set_state_callback(context, &Player::onContextState, this);
        // Asynchronous: the answer comes to onContextState.
        pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }

    static void onContextState(pa_context* c, void* userdata) {
        auto* self = static_cast<Player*>(userdata);
        if (pa_context_get_state(c) != PA_CONTEXT_READY)
            return;
        for (Sound s : allSounds)
            self->upload(s);
    }

    void upload(Sound sound) {
        const Pcm& p = pcm[std::size_t(sound)];
        if (!p.valid())
            return;
        pa_stream* stream = pa_stream_new(context, sampleName(sound).constData(), &p.sample, nullptr);
        if (!stream)
            return;
        auto* job = new Upload{this, sound, generation};
        pa_stream_set_state_callback(stream, &Player::onUploadState, job);
        pa_stream_set_write_callback(stream, &Player::onUploadWrite, job);
        if (pa_stream_connect_upload(stream, size_t(p.data.size())) < 0) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_unref(stream);
            delete job;
        }
    }

    static void onUploadWrite(pa_stream* stream, size_t bytes, void* userdata) {
        auto* job = static_cast<Upload*>(userdata);
        const QByteArray& data = job->player->pcm[std::size_t(job->sound)].data;
        const qsizetype n = std::min<qsizetype>(qsizetype(bytes), data.size() - job->written);
        if (n > 0 && pa_stream_write(stream, data.constData() + job->written, size_t(n), nullptr, 0, PA_SEEK_RELATIVE) == 0)
            job->written += n;
        if (job->written == data.size()) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_finish_upload(stream);
        }
    }

    static void onUploadState(pa_stream* stream, void* userdata) {
        auto* job = static_cast<Upload*>(userdata);
        const auto state = pa_stream_get_state(stream);
        if (state != PA_STREAM_TERMINATED && state != PA_STREAM_FAILED)
            return;
        Player* self = job->player;
        const Sound sound = job->sound;
        const bool done = state == PA_STREAM_TERMINATED && job->generation == self->generation &&
                          job->written == self->pcm[std::size_t(sound)].data.size();
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        delete job;
        if (!done)
            return;
        self->uploaded[std::size_t(sound)] = true;
        ++self->uploadedCount;
        if (self->pending == sound) {
            self->pending.reset();
            self->playNow(sound);
        }
    }

    void play(Sound sound) {
        PulseLoopLock lock(loop);
        ensureContext();
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY && uploaded[std::size_t(sound)])
            playNow(sound);
        else
            pending = sound; // the latest one only: a queue of stale sounds helps no one
    }

    void playNow(Sound sound) {
        pa_operation* op =
            pa_context_play_sample(context, sampleName(sound).constData(), nullptr, PA_VOLUME_NORM, &Player::onPlayed, this);
        if (op)
            pa_operation_unref(op);
        else
            ++failed;
    }

    static void onPlayed(pa_context*, int success, void* userdata) {
        auto* self = static_cast<Player*>(userdata);
        if (success)
            ++self->played;
        else
            ++self->failed;
    }
};

DesktopSounds::DesktopSounds(std::function<bool()> eventSoundsEnabled, QString server)
    : m_enabled(std::move(eventSoundsEnabled)), m_player(std::make_shared<Player>()) {
    for (Sound s : allSounds) {
        // bounded: compiled-in resources of a few kilobytes
        QFile file(resourcePath(s));
        if (file.open(QIODevice::ReadOnly))
            m_player->pcm[std::size_t(s)] = readWav(file.readAll());
        if (!m_player->pcm[std::size_t(s)].valid())
            qCWarning(Log::app()).noquote() << QStringLiteral("提示音无法读取：%1").arg(resourcePath(s));
    }
    m_player->server = server.toUtf8();
    m_player->loop = pa_threaded_mainloop_new();
    if (!m_player->loop || pa_threaded_mainloop_start(m_player->loop) < 0) {
        qCWarning(Log::app()).noquote() << QStringLiteral("无法启动声音服务连接，提示音关闭");
        if (m_player->loop)
            pa_threaded_mainloop_free(m_player->loop);
        m_player->loop = nullptr;
        return;
    }
    // Connected and uploaded up front, so the first sound is not late.
    PulseLoopLock lock(m_player->loop);
    m_player->ensureContext();
}

DesktopSounds::~DesktopSounds() = default;

QString DesktopSounds::resourcePath(Sound sound) { return QStringLiteral(":/sounds/%1.wav").arg(soundName(sound)); }

QByteArray DesktopSounds::sampleName(Sound sound) {
    switch (sound) {
    case Sound::stop: return "zelk-stop";
    case Sound::cancel: return "zelk-cancel";
    case Sound::error: return "zelk-error";
    case Sound::firstFrame: return "zelk-first-frame";
    case Sound::silenceWarning: return "zelk-silence-warning";
    case Sound::delivered: return "zelk-delivered";
    }
    return {};
}

DesktopSounds::Counts DesktopSounds::counts() const {
    return {m_player->uploadedCount.load(), m_player->played.load(), m_player->failed.load()};
}

void DesktopSounds::play(Sound sound) {
    if (!m_player->loop || (m_enabled && !m_enabled()))
        return;
    m_player->play(sound);
}

bool DesktopSounds::gnomeEventSoundsEnabled() {
    static const char* const schemaId = "org.gnome.desktop.sound";
    // Created once; reads go to the settings backend each time, so a change applies at once.
    static GSettings* settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source)
            return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
        if (!schema)
            return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "event-sounds");
        g_settings_schema_unref(schema);
        return hasKey ? g_settings_new(schemaId) : nullptr;
    }();
    return !settings || g_settings_get_boolean(settings, "event-sounds");
}

} // namespace zelk
