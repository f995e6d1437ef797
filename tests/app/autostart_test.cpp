#include "app/autostart.h"

#include "support/test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zelk;

namespace {

QString entry() {
    QFile f(Autostart::entryPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString execLine() {
    for (const auto& line : entry().split(u'\n'))
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    return {};
}

TEST(Autostart, OnWritesTheEntryOffRemovesIt) {
    test::TestHome home;
    EXPECT_FALSE(Autostart::isEnabled());
    ASSERT_TRUE(Autostart::setEnabled(true, QStringLiteral("/usr/bin/zelk")));
    EXPECT_TRUE(Autostart::entryPath().startsWith(home.path()));
    EXPECT_TRUE(Autostart::isEnabled());
    EXPECT_EQ(execLine(), QStringLiteral("/usr/bin/zelk"));
    ASSERT_TRUE(Autostart::setEnabled(false, {}));
    EXPECT_FALSE(QFile::exists(Autostart::entryPath()));
    EXPECT_TRUE(Autostart::setEnabled(false, {})) << "off twice is fine";
}

TEST(Autostart, EntrySwitchedOffByTheDesktopReadsOff) {
    test::TestHome home;
    ASSERT_TRUE(Autostart::setEnabled(true, QStringLiteral("/usr/bin/zelk")));
    QFile f(Autostart::entryPath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("Hidden=true\n");
    f.close();
    EXPECT_FALSE(Autostart::isEnabled());
}

struct ExecCase {
    const char* name;
    QString path;
    QString exec;
};
void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name; }

class AutostartExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(AutostartExec, QuotesThePath) {
    test::TestHome home;
    ASSERT_TRUE(Autostart::setEnabled(true, GetParam().path));
    EXPECT_EQ(execLine(), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(Autostart, AutostartExec,
                         ::testing::Values(ExecCase{"Plain", "/opt/zelk/bin/zelk", "/opt/zelk/bin/zelk"},
                                           ExecCase{"Space", "/home/a b/zelk", "\"/home/a b/zelk\""},
                                           ExecCase{"DollarAndQuote", "/home/$x\"/zelk", "\"/home/\\\\$x\\\\\"/zelk\""},
                                           ExecCase{"Percent", "/home/100%/zelk", "/home/100%%/zelk"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
