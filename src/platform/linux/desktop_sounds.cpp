#include "platform/linux/desktop_sounds.h"

#include <QSoundEffect>
#include <QUrl>

#include <gio/gio.h>

namespace zelk {

namespace {

constexpr std::array<Sound, 6> allSounds{Sound::tink, Sound::bottle, Sound::basso, Sound::pop, Sound::funk, Sound::glass};

} // namespace

DesktopSounds::DesktopSounds(std::function<bool()> eventSoundsEnabled) : m_enabled(std::move(eventSoundsEnabled)) {
    // Decoded up front, so the first play of each is not late.
    for (Sound s : allSounds) {
        auto effect = std::make_unique<QSoundEffect>();
        effect->setSource(QUrl(resourceUrl(s)));
        m_effects[std::size_t(s)] = std::move(effect);
    }
}

DesktopSounds::~DesktopSounds() = default;

QString DesktopSounds::resourceUrl(Sound sound) { return QStringLiteral("qrc:/sounds/%1.wav").arg(soundName(sound)); }

QSoundEffect& DesktopSounds::effect(Sound sound) { return *m_effects[std::size_t(sound)]; }

void DesktopSounds::play(Sound sound) {
    if (m_enabled && !m_enabled())
        return;
    effect(sound).play();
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
