// Feedback sounds through the desktop's sound server.

#include "desktop/desktop_fixture.h"
#include "platform/linux/desktop_sounds.h"
#include "support/test_env.h"

#include <QProcess>
#include <QSoundEffect>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

constexpr std::array<Sound, 6> allSounds{Sound::tink, Sound::bottle, Sound::basso, Sound::pop, Sound::funk, Sound::glass};

class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(false);
        if (qEnvironmentVariableIsEmpty("TEST_MIC_FIFO"))
            GTEST_SKIP() << "no sound server on this test desktop";
    }
    static bool ready(DesktopSounds& s) {
        return test::waitUntil([&] {
            return std::all_of(allSounds.begin(), allSounds.end(), [&](Sound x) {
                const auto st = s.effect(x).status();
                return st == QSoundEffect::Ready || st == QSoundEffect::Error;
            });
        });
    }
};

TEST_F(Sounds, EveryNamedSoundIsBuiltInAndDecodes) {
    DesktopSounds sounds([] { return true; });
    ASSERT_TRUE(ready(sounds));
    for (Sound s : allSounds)
        EXPECT_EQ(sounds.effect(s).status(), QSoundEffect::Ready) << soundName(s).toStdString();
}

TEST_F(Sounds, PlaysOnlyWhileTheDesktopsEventSoundsAreOn) {
    bool enabled = false;
    DesktopSounds sounds([&] { return enabled; });
    ASSERT_TRUE(ready(sounds));
    sounds.play(Sound::glass);
    test::serveEventsFor(200);
    EXPECT_FALSE(sounds.effect(Sound::glass).isPlaying());
    enabled = true;
    sounds.play(Sound::glass);
    EXPECT_TRUE(test::waitUntil([&] { return sounds.effect(Sound::glass).isPlaying(); }, 3000));
}

TEST_F(Sounds, GnomeSwitchIsRead) {
    if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        GTEST_SKIP() << "gsettings is missing";
    const auto set = [](const char* value) {
        return QProcess::execute(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.sound"),
                                                               QStringLiteral("event-sounds"), QString::fromLatin1(value)});
    };
    if (set("false") != 0)
        GTEST_SKIP() << "the GNOME sound schema is not installed";
    EXPECT_TRUE(test::waitUntil([] { return !DesktopSounds::gnomeEventSoundsEnabled(); }, 3000));
    set("true");
    EXPECT_TRUE(test::waitUntil([] { return DesktopSounds::gnomeEventSoundsEnabled(); }, 3000));
}

} // namespace
