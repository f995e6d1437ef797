#include "app/local_polish_setup.h"
#include "core/clock.h"
#include "fakes/fake_memory_pressure.h"
#include "fakes/fake_system_info.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace zelk;

namespace {

TEST(LocalPolishSetup, WiresTheMachinesFactsIntoTheEngine) {
    test::TestHome home;
    test::FakeSystemInfo system;
    system.memory = 24ull << 30;
    test::FakeMemoryPressure pressure;
    VirtualClock clock;
    qputenv("ZELK_RUNTIME_TABLE", "/nonexistent/runtime.json");

    const LocalPolishEngine::Environment env = localPolishEnvironment(system, pressure, clock);
    EXPECT_EQ(env.physicalMemory, 24ull << 30);
    EXPECT_EQ(env.memoryPressure, &pressure);
    EXPECT_EQ(env.clock, &clock);
    EXPECT_TRUE(env.root.startsWith(home.path())) << env.root.toStdString();
    EXPECT_EQ(QFileInfo(env.helperScript).fileName(), QStringLiteral("polish_helper.py"));
    EXPECT_FALSE(env.runtimeInstallable) << "no runtime table ships here";
    qunsetenv("ZELK_RUNTIME_TABLE");
}

} // namespace
