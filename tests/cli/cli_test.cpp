#include "cli/cli.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Run {
    int exitCode;
    QString out;
    QString err;
};

Run runZelk(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("ZELK_BUILD_DIR") + QStringLiteral("/zelk"), args);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(CommandLine, VersionAndHelp) {
    const auto version = runZelk({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("zelk %1\n").arg(QStringLiteral(ZELK_VERSION)));

    const auto help = runZelk({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: zelk"));
    for (const auto& command : zelk::cli::commands())
        EXPECT_TRUE(help.out.contains(command.synopsis)) << command.name.toStdString();
}

// Output that never arrived is a failure that says why, for every command.
TEST(CommandLine, FullOutputFailsSayingWhy) {
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"--help"}, QStringList{"autostart"}}) {
        QProcess process;
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(qEnvironmentVariable("ZELK_BUILD_DIR") + QStringLiteral("/zelk"), args);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(err.contains("cannot write standard output: No space left on device")) << err.toStdString();
    }
}

TEST(CommandLine, UnknownCommandIsAUsageError) {
    const auto run = runZelk({"frobnicate"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("unknown command or option 'frobnicate'"));
}

struct UsageCase {
    const char* name;
    QStringList args;
    const char* said; // the first line on standard error
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CommandUsage : public ::testing::TestWithParam<UsageCase> {};

// A wrong command line says what was wrong and how the command is used, not the whole help.
TEST_P(CommandUsage, SaysWhatWasWrongAndTheUsageLine) {
    const auto run = runZelk(GetParam().args);
    EXPECT_EQ(run.exitCode, 2);
    const QStringList lines = run.err.split('\n');
    EXPECT_EQ(lines.value(0), QString::fromUtf8(GetParam().said)) << run.err.toStdString();
    EXPECT_TRUE(lines.value(1).startsWith("Usage: zelk " + GetParam().args.first() + " ")) << run.err.toStdString();
    EXPECT_EQ(lines.size(), 4) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandUsage,
    ::testing::Values(UsageCase{"recordZeroSeconds",
                                {"record", "0", "x.wav"},
                                "zelk record: SECONDS must be a number above 0 and at most 3600, not '0'"},
                      UsageCase{"recordWithoutFile", {"record", "5"}, "zelk record: expected SECONDS and FILE.wav, or --list"},
                      UsageCase{"accountUnknown", {"account", "frob"}, "zelk account: unknown subcommand 'frob'"},
                      UsageCase{"modelsUnknown", {"models", "frob"}, "zelk models: unknown subcommand 'frob'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Messages that come from outside (a file's bytes, a command line) cannot drive the terminal.
TEST(CommandLine, ControlCharactersNeverReachTheTerminal) {
    const auto run = runZelk({"frob\x1b[2J\x07"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("unknown command or option 'frob?[2J?'")) << run.err.toStdString();
}

// Without a reachable secret store the answer is unknown, not "signed out".
TEST(CommandLine, AccountStatusWithoutASecretStoreFails) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus");
    env.insert("ZELK_CLOUD_BASE_URL", "http://127.0.0.1:9");
    const auto run = runZelk({"account", "status"}, env);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_FALSE(run.out.contains("signed in: no")) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("zelk account status: the secret store could not be read")) << run.err.toStdString();
}

// The Qt libraries' own messages (here their plugin loader's debug lines,
// switched on) are not the user's business.
TEST(CommandLine, QtInternalMessagesStayOutOfTheTerminal) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.remove("ZELK_MODEL_DIR");
    env.insert("QT_LOGGING_RULES", "qt.core.plugin.*.debug=true");
    const auto run = runZelk({"models"}, env);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QString());
}

} // namespace
