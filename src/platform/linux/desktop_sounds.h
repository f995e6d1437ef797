#pragma once

#include "platform/system_sounds.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zelk {

// Our own short WAV sounds (built into the binary), uploaded once into the
// sound server's sample cache and played from there. Every call to the server
// is asynchronous: play() never waits, whatever the server does (no output
// device, a server that hangs or goes away); a sound the server cannot play is
// lost, and a server that went away is connected again at the next play.
// Silent while the desktop's event sounds are off. Main thread only.
class DesktopSounds final : public SystemSounds {
public:
    // `server`: a PulseAudio server address; empty for the session's own.
    explicit DesktopSounds(std::function<bool()> eventSoundsEnabled = gnomeEventSoundsEnabled, QString server = {});
    ~DesktopSounds() override;

    void play(Sound sound) override;

    // The desktop's switch for event sounds (GNOME's "event-sounds"); on when the
    // desktop has no such setting.
    static bool gnomeEventSoundsEnabled();
    // ":/sounds/<Name>.wav".
    static QString resourcePath(Sound sound);
    // The name of the sound in the server's sample cache ("zelk-delivered", …).
    static QByteArray sampleName(Sound sound);

    // What the server answered so far (for tests; any thread).
    struct Counts {
        int uploaded = 0; // sounds now in the server's cache
        int played = 0;   // plays the server started
        int failed = 0;   // plays the server refused (no output device, …)
    };
    Counts counts() const;

    struct Player;

private:
    std::function<bool()> m_enabled;
    std::shared_ptr<Player> m_player;
};

} // namespace zelk
