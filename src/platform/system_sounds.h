#pragma once

#include <QString>

namespace zelk {

// Feedback sounds. The name is the sound's resource name.
enum class Sound { tink, bottle, basso, pop, funk, glass };

// "Tink", "Bottle", "Basso", "Pop", "Funk", "Glass".
QString soundName(Sound sound);

// Plays feedback sounds. play() returns at once; a sound the desktop has turned
// off is not heard.
class SystemSounds {
public:
    virtual ~SystemSounds() = default;
    virtual void play(Sound sound) = 0;
};

} // namespace zelk
