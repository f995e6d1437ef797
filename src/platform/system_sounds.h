#pragma once

#include <QString>

namespace zelk {

// Feedback sounds, by what they tell the user: recording stopped, session
// cancelled, an error, the microphone's first frame (speak now), no sound heard
// for a while, text delivered or a result saved.
enum class Sound { stop, cancel, error, firstFrame, silenceWarning, delivered };

// The sound's file name (without ".wav"): "Tink", "Bottle", "Basso", "Pop", "Funk", "Glass".
QString soundName(Sound sound);

// Plays feedback sounds. play() returns at once; a sound the desktop has turned
// off is not heard.
class SystemSounds {
public:
    virtual ~SystemSounds() = default;
    virtual void play(Sound sound) = 0;
};

} // namespace zelk
