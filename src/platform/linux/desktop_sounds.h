#pragma once

#include "platform/system_sounds.h"

#include <array>
#include <functional>
#include <memory>

class QSoundEffect;

namespace zelk {

// Our own short WAV sounds (built into the binary) played through Qt
// Multimedia's sound effect, which decodes once and plays on the sound
// server's own thread: play() never waits for the device. Silent while the
// desktop's event sounds are off.
class DesktopSounds final : public SystemSounds {
public:
    explicit DesktopSounds(std::function<bool()> eventSoundsEnabled = gnomeEventSoundsEnabled);
    ~DesktopSounds() override;

    void play(Sound sound) override;

    // The desktop's switch for event sounds (GNOME's "event-sounds"); on when the
    // desktop has no such setting.
    static bool gnomeEventSoundsEnabled();
    // "qrc:/sounds/<Name>.wav".
    static QString resourceUrl(Sound sound);

    // The effect behind a sound (for tests).
    QSoundEffect& effect(Sound sound);

private:
    std::function<bool()> m_enabled;
    std::array<std::unique_ptr<QSoundEffect>, 6> m_effects;
};

} // namespace zelk
