#include "platform/system_sounds.h"

namespace zelk {

QString soundName(Sound sound) {
    switch (sound) {
    case Sound::tink: return QStringLiteral("Tink");
    case Sound::bottle: return QStringLiteral("Bottle");
    case Sound::basso: return QStringLiteral("Basso");
    case Sound::pop: return QStringLiteral("Pop");
    case Sound::funk: return QStringLiteral("Funk");
    case Sound::glass: return QStringLiteral("Glass");
    }
    return {};
}

} // namespace zelk
