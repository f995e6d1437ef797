#pragma once

#include "platform/system_sounds.h"

#include <QStringList>

namespace zelk::test {

// Records the names of the sounds played, in order.
class FakeSystemSounds final : public SystemSounds {
public:
    QStringList played;
    void play(Sound sound) override { played.append(soundName(sound)); }
};

} // namespace zelk::test
