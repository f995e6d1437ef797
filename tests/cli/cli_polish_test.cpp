#include "polish/openai_stand_in.h"

#include "core/settings.h"
#include "polish/endpoint_config.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;
using Response = LoopbackHttpServer::Response;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

QString zelkPath() { return qEnvironmentVariable("ZELK_BUILD_DIR") + QStringLiteral("/zelk"); }

// The stand-in answers from this process, so the event loop runs while zelk does.
Run run(const QString& program, const QStringList& args, const QByteArray& input = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60'000)) << "zelk hung";
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
Run zelk(const QStringList& args, const QByteArray& input = {}) { return run(zelkPath(), args, input); }

class PolishCommand : public ::testing::Test {
protected:
    void SetUp() override { home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("zh")); }
    TestHome home;
    OpenAiStandIn standIn;
};

const QString spoken = QStringLiteral("那个我们明天下午开会讨论一下预算");

TEST_F(PolishCommand, SetUpThenEveryCommandUsesTheEndpoint) {
    const auto setup = zelk({"polish", "setup", standIn.base().toString() + "/"});
    ASSERT_EQ(setup.exitCode, 0) << setup.err.toStdString();
    EXPECT_EQ(setup.out, QStringLiteral("endpoint: %1\nmodel: qwen2.5:7b\nkey: none\n"
                                        "reachable: yes (2 models: qwen2.5:7b, llama3.2:3b)\n")
                             .arg(standIn.base().toString()));

    const auto status = zelk({"polish", "status"});
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    EXPECT_TRUE(status.out.endsWith("reachable: yes (2 models: qwen2.5:7b, llama3.2:3b)\nroute: endpoint\n"))
        << status.out.toStdString();

    // As a dictation would: our prompt, the guard, then typography.
    standIn.reply = QStringLiteral("我们明天下午开会,讨论一下预算。");
    const auto clean = zelk({"polish", "run", "--mode", "clean", "--tone", "4", spoken});
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out, QStringLiteral("我们明天下午开会，讨论一下预算。\n"));
    EXPECT_TRUE(standIn.message("system").contains(QStringLiteral("语气：正式礼貌")));

    standIn.reply = QStringLiteral("We meet tomorrow afternoon to discuss the budget.");
    const auto translated = zelk({"polish", "run", "--to", "English"}, spoken.toUtf8());
    EXPECT_EQ(translated.exitCode, 0) << translated.err.toStdString();
    EXPECT_EQ(translated.out, standIn.reply + "\n");
    EXPECT_TRUE(standIn.message("system", 1).contains(QStringLiteral("翻译成English")));
    EXPECT_EQ(standIn.message("user", 1), QStringLiteral("<text>\n") + spoken + QStringLiteral("\n</text>"));

    standIn.reply = QStringLiteral("预算会议定于明天下午举行。");
    const auto asked = zelk({"polish", "ask", "--instruction", "改得更正式", spoken});
    EXPECT_EQ(asked.exitCode, 0) << asked.err.toStdString();
    EXPECT_EQ(asked.out, standIn.reply + "\n");
    EXPECT_TRUE(standIn.message("user", 2).startsWith(QStringLiteral("<instruction>\n改得更正式\n</instruction>")));
    EXPECT_EQ(standIn.chats(), 3);

    // The run's choices stayed with the run.
    EXPECT_EQ(home.reopenPreferences().integer(Settings::Key::toneLevel), std::nullopt);

    const auto off = zelk({"polish", "setup", "--off"});
    EXPECT_EQ(off.exitCode, 0) << off.err.toStdString();
    const auto after = zelk({"polish", "status"});
    EXPECT_TRUE(after.out.startsWith("endpoint: none\nmodel: none\nreachable: no (no endpoint is set up)\n"))
        << after.out.toStdString();
    EXPECT_FALSE(home.reopenPreferences().contains(PolishEndpoint::urlKey));
}

TEST_F(PolishCommand, FailureExitsOneWithTheReasonAndPrintsNothing) {
    ASSERT_EQ(zelk({"polish", "setup", standIn.base().toString(), "--model", "qwen2.5:7b"}).exitCode, 0);
    home.preferences().setValue(Settings::Key::appLanguage, QStringLiteral("en"));
    standIn.chat = [](const auto&) { return Response::json(401, "{}"); };
    const auto refused = zelk({"polish", "run", "--mode", "prompt", spoken});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    // Zelk's own log lines come first.
    EXPECT_TRUE(
        refused.err.endsWith(QStringLiteral("\nzelk polish run: My endpoint failed (wrong API key or no permission "
                                            "(HTTP 401)) — original text inserted\n")))
        << refused.err.toStdString();

    standIn.chat = [](const auto&) { return Response::json(500, "{}"); };
    const auto asked = zelk({"polish", "ask", "--instruction", "shorter", "a long sentence to shorten"});
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_TRUE(asked.err.contains("the endpoint's server failed (HTTP 500)")) << asked.err.toStdString();
}

TEST_F(PolishCommand, UnreachableEndpointIsSavedButSaysSo) {
    QString closed;
    {
        OpenAiStandIn gone;
        closed = gone.base().toString();
    }
    const auto setup = zelk({"polish", "setup", closed, "--model", "mistral"});
    EXPECT_EQ(setup.exitCode, 1);
    EXPECT_TRUE(setup.out.contains("model: mistral\n")) << setup.out.toStdString();
    EXPECT_TRUE(setup.out.contains("reachable: no (cannot reach the endpoint")) << setup.out.toStdString();
    EXPECT_TRUE(setup.err.startsWith("zelk polish setup: saved, but the endpoint did not answer")) << setup.err.toStdString();
    EXPECT_EQ(home.reopenPreferences().string(PolishEndpoint::urlKey), closed);
}

TEST_F(PolishCommand, LocalServersAreListedWithTheirModels) {
    const auto found = zelk({"polish", "servers", "--port", QString::number(standIn.server.baseUrl().port())});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.contains(
        QStringLiteral("http://127.0.0.1:%1/v1\tqwen2.5:7b, llama3.2:3b\n").arg(standIn.server.baseUrl().port())))
        << found.out.toStdString();
}

struct UsageCase {
    const char* name;
    QStringList args;
    const char* said;
};

class PolishUsage : public PolishCommand, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(PolishUsage, IsRefusedWithTheReason) {
    const auto r = zelk(GetParam().args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(GetParam().said))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Usage: zelk polish setup|status|servers|run|ask")) << r.err.toStdString();
    EXPECT_FALSE(home.reopenPreferences().contains(PolishEndpoint::urlKey));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PolishUsage,
    ::testing::Values(UsageCase{"NoSubcommand", {"polish"}, "zelk polish: no subcommand given"},
                      UsageCase{"PlainHttpToAnotherMachine",
                                {"polish", "setup", "http://192.168.1.20:11434/v1"},
                                "zelk polish: http://192.168.1.20:11434/v1: plain http:// is only for this machine"},
                      UsageCase{
                          "KeyInTheAddress", {"polish", "setup", "https://me:sk-1@api.example.com/v1"}, "zelk polish: https://"},
                      UsageCase{"ToneOutOfRange", {"polish", "run", "--tone", "9", "x"}, "zelk polish: --tone takes 1 to 6"},
                      UsageCase{"UnknownMode", {"polish", "run", "--mode", "poem", "x"}, "zelk polish: --mode takes"},
                      UsageCase{"AskWithoutInstruction", {"polish", "ask", "text"}, "zelk polish: ask needs --instruction TEXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// The key through the real Secret Service, in a private D-Bus session with an
// unlocked gnome-keyring: sent to the endpoint, stored nowhere else.
TEST_F(PolishCommand, KeyFromStandardInputGoesToTheKeyringAndTheEndpointOnly) {
    const QString dbus = QStandardPaths::findExecutable("dbus-run-session");
    const QString keyring = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (dbus.isEmpty() || keyring.isEmpty())
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon (packages dbus, gnome-keyring)";
    const QByteArray key = "sk-cli-93be4d17";
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("ZELK", zelkPath());
    env.insert("URL", standIn.base().toString());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    const QString script = QStringLiteral(
        "eval $(printf zelk | gnome-keyring-daemon --unlock --components=secrets --daemonize) >/dev/null || exit 77\n"
        "\"$ZELK\" polish setup \"$URL\" --key-stdin || exit 1\n"
        "\"$ZELK\" polish status || exit 2\n"
        "\"$ZELK\" polish run --mode prompt 那个我们明天下午开会讨论一下预算 || exit 3\n"
        "\"$ZELK\" polish setup --off || exit 4\n"
        "\"$ZELK\" polish setup \"$URL\" || exit 5\n"
        "\"$ZELK\" polish run --mode prompt 那个我们明天下午开会讨论一下预算 || exit 6\n");
    const auto r = run(dbus, {"--", "sh", "-c", script}, key + "\n", env);
    if (r.exitCode == 77)
        GTEST_SKIP() << "gnome-keyring-daemon could not start: " << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("key: stored\nreachable: yes")) << r.out.toStdString();

    QList<QByteArray> authorizations;
    for (const auto& request : standIn.server.requests())
        authorizations << request.headers.value("authorization");
    // setup's and status's model lists and the first run carry it; after --off, nothing does.
    ASSERT_EQ(authorizations.size(), 5);
    EXPECT_EQ(authorizations.mid(0, 3), QList<QByteArray>(3, "Bearer " + key));
    EXPECT_EQ(authorizations.mid(3), QList<QByteArray>(2, QByteArray()));

    EXPECT_FALSE(r.out.contains(QString::fromUtf8(key)));
    EXPECT_FALSE(r.err.contains(QString::fromUtf8(key)));
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().contains(QLatin1String("/keyrings/")))
            continue; // the keyring's own (encrypted) store
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(key)) << file.fileName().toStdString();
        }
    }
}

} // namespace
