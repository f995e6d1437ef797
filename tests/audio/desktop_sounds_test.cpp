// Feedback sounds against a private PulseAudio daemon: they reach its sample
// cache and play, and nothing the server does holds up the caller.

#include "audio/pulse_daemon.h"
#include "platform/linux/desktop_sounds.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace zelk;
using namespace zelk::test;

namespace {

// Lets the event loop (and the sound server's answers) run for `ms`.
void serveFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

constexpr Sound allSounds[] = {Sound::stop,       Sound::cancel,         Sound::error,
                               Sound::firstFrame, Sound::silenceWarning, Sound::delivered};

class Sounds : public testing::Test {
protected:
    void SetUp() override {
        if (!daemon->failure().isEmpty())
            GTEST_SKIP() << "no private PulseAudio daemon: " << daemon->failure().toStdString();
        sounds.emplace([this] { return enabled; }, daemon->server());
        ASSERT_TRUE(waitUntil([&] { return sounds->counts().uploaded == 6; }, 10000)) << "uploaded " << sounds->counts().uploaded;
    }
    void TearDown() override { sounds.reset(); }

    std::optional<PulseDaemon> daemon{std::in_place};
    bool enabled = true;
    std::optional<DesktopSounds> sounds;
};

TEST_F(Sounds, EverySoundIsInTheServersCacheUnderItsMeaningAndPlays) {
    const QByteArray cached = daemon->pactl({"list", "samples", "short"});
    for (Sound s : allSounds)
        EXPECT_TRUE(cached.contains(DesktopSounds::sampleName(s))) << DesktopSounds::sampleName(s).toStdString();
    sounds->play(Sound::delivered);
    sounds->play(Sound::firstFrame);
    EXPECT_TRUE(waitUntil([&] { return sounds->counts().played == 2; }, 5000));
    EXPECT_EQ(sounds->counts().failed, 0);
}

TEST_F(Sounds, PlaysOnlyWhileTheDesktopsEventSoundsAreOn) {
    enabled = false;
    sounds->play(Sound::delivered);
    serveFor(300);
    EXPECT_EQ(sounds->counts().played, 0);
    enabled = true;
    sounds->play(Sound::delivered);
    EXPECT_TRUE(waitUntil([&] { return sounds->counts().played == 1; }, 5000));
}

TEST_F(Sounds, WithoutAnOutputDeviceAPlayFailsQuietlyAndAnAddedOneIsUsed) {
    bool ok = false;
    daemon->pactl({"unload-module", "module-null-sink"}, &ok);
    ASSERT_TRUE(ok);
    sounds->play(Sound::error);
    EXPECT_TRUE(waitUntil([&] { return sounds->counts().failed == 1; }, 5000));
    daemon->pactl({"load-module", "module-null-sink", "sink_name=later"}, &ok);
    ASSERT_TRUE(ok);
    sounds->play(Sound::error);
    EXPECT_TRUE(waitUntil([&] { return sounds->counts().played == 1; }, 5000));
}

// A hung server (stopped) and one that went away: each call returns, the event
// loop goes on, and the sounds object can still be destroyed. Before, the
// sound effect waited inside the server client on the main thread, for ever.
TEST_F(Sounds, AServerThatHangsOrGoesAwayNeverHoldsUpTheCaller) {
    sounds->play(Sound::delivered);
    daemon->suspend();
    for (Sound s : allSounds)
        sounds->play(s);
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }, 5000));
    sounds.reset();
    daemon->resume();

    sounds.emplace([] { return true; }, daemon->server());
    ASSERT_TRUE(waitUntil([&] { return sounds->counts().uploaded == 6; }, 10000));
    daemon.reset(); // the server exits
    for (int i = 0; i < 3; ++i)
        sounds->play(Sound::error); // each one tries a new connection, which is refused
    serveFor(200);
    EXPECT_EQ(sounds->counts().played, 0);
}

} // namespace
