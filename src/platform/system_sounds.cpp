#include "platform/system_sounds.h"

namespace zelk {

QString soundName(Sound sound) {
    switch (sound) {
    case Sound::stop: return QStringLiteral("Tink");
    case Sound::cancel: return QStringLiteral("Bottle");
    case Sound::error: return QStringLiteral("Basso");
    case Sound::firstFrame: return QStringLiteral("Pop");
    case Sound::silenceWarning: return QStringLiteral("Funk");
    case Sound::delivered: return QStringLiteral("Glass");
    }
    return {};
}

} // namespace zelk
