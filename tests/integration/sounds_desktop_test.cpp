// The desktop's switch for event sounds (the sounds themselves: tests/audio).

#include "desktop/desktop_fixture.h"
#include "platform/linux/desktop_sounds.h"
#include "support/test_env.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

class Sounds : public ::testing::Test {
protected:
    void SetUp() override { ZELK_SKIP_WITHOUT_DESKTOP(false); }
};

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
