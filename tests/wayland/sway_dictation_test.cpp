// The `zelk` program on sway, as a user runs it there: the compositor binds F2
// to `zelk --toggle`, mousepad runs as a native Wayland client, and the words
// arrive through Zelk's data-control clipboard and virtual keyboard while
// mousepad keeps the focus.

#include "asr/asr_test_support.h"
#include "asr/model_locator.h"
#include "audio/pulse_daemon.h"
#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/wayland_workspace.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

const QString kFinalPass = QStringLiteral("zelk-test-final-silent");

bool heardTheSentence(const QString& text) {
    const QString upper = text.toUpper();
    return upper.contains(QStringLiteral("MICROPHONE")) || upper.contains(QStringLiteral("TESTING")) ||
           upper.contains(QStringLiteral("ONE TWO THREE"));
}

QString currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
}

// Runs the current test again inside a fresh session on `compositor`, and
// takes its verdict. Sets `ran` false when this already is that session (the
// caller then goes on with the test itself).
void runInsideCompositor(const QString& compositor, bool& ran) {
    ran = qEnvironmentVariable("ZELK_DESKTOP") != compositor;
    if (!ran)
        return;
    QProcess session;
    session.setProcessChannelMode(QProcess::MergedChannels);
    QStringList env = QProcess::systemEnvironment();
    env << QStringLiteral("ZELK_DESKTOP=") + compositor << QStringLiteral("ZELK_BIN=") + zelkExecutable();
    session.setEnvironment(env);
    session.start(sourceDir() + QStringLiteral("/tools/desktop-session.sh"),
                  {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + currentTestName()});
    if (!session.waitForStarted(5000)) {
        ADD_FAILURE() << "tools/desktop-session.sh did not start";
        return;
    }
    session.waitForFinished(280000);
    const QString out = QString::fromUtf8(session.readAll());
    if (session.exitStatus() != QProcess::NormalExit) {
        session.kill();
        ADD_FAILURE() << "the " << compositor.toStdString() << " session did not end:\n" << out.toStdString();
    } else if (session.exitCode() == 77) {
        const QString why = out.section(QStringLiteral("desktop-session: "), -1).trimmed();
        GTEST_SKIP_(("no " + compositor + " session: " + why).toStdString().c_str());
    } else if (session.exitCode() != 0) {
        ADD_FAILURE() << "inside " << compositor.toStdString() << ":\n" << out.toStdString();
    } else if (out.contains(QStringLiteral("[  SKIPPED ]"))) {
        const QString why = out.section(QStringLiteral("Skipped\n"), 1).section(QStringLiteral("\n[  SKIPPED"), 0, 0);
        GTEST_SKIP_(("skipped inside " + compositor + ": " + why).toStdString().c_str());
    }
}

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program with the real English streaming model and a silent final pass,
// a private PulseAudio daemon with a FIFO microphone, and mousepad on Wayland.
class SwaySession {
public:
    QString skipReason;

    SwaySession() {
        const QString model = sharedModelsDir();
        if (model.isEmpty()) {
            skipReason = QStringLiteral("the real model folder ../shared/models is absent");
            return;
        }
        if (SpeechSample::get().pcm48k.isEmpty()) {
            skipReason = QStringLiteral("espeak-ng or sox is missing");
            return;
        }
        if (!accessibility.isAvailable()) {
            skipReason = QStringLiteral("no accessibility bus");
            return;
        }
        daemon = std::make_unique<PulseDaemon>();
        if (!daemon->failure().isEmpty()) {
            skipReason = daemon->failure();
            return;
        }
        root.install(ModelLocator::streamingModelName, model);
        root.install(kFinalPass, syntheticModel(QStringLiteral("offline-silent")));
        const QString catalogue = scratch.filePath(QStringLiteral("catalogue.json"));
        QFile file(catalogue);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral(R"({"models": [{"name": "%1", "role": "finalPass", "kind": "transducer",
            "languages": ["en"], "bytes": 2600, "source": "https://models.invalid/",
            "files": [{"use": "encoder", "pattern": "encoder.onnx"}, {"use": "decoder", "pattern": "decoder.onnx"},
                      {"use": "joiner", "pattern": "joiner.onnx"}, {"use": "tokens", "pattern": "tokens.txt"}]}]})")
                       .arg(kFinalPass)
                       .toUtf8());
        file.close();
        environment = {QStringLiteral("ZELK_MODEL_CATALOGUE=") + catalogue, QStringLiteral("PULSE_SERVER=") + daemon->server(),
                       QStringLiteral("QT_LOGGING_RULES=cn.zelk.mac.*.debug=true")};
        home.preferences().setValue(Settings::Key::cloudPolishUserDisabled, true);
        // The bindings are in sway's configuration already.
        home.preferences().setValue(QStringLiteral("desktopBindingNoticeShown"), true);
        zelk({QStringLiteral("models"), QStringLiteral("use"), QStringLiteral("final"), kFinalPass});
    }
    ~SwaySession() {
        if (feeder.joinable())
            feeder.join();
        if (app)
            app->stop();
    }

    Ran zelk(const QStringList& args) {
        QProcess p;
        p.setEnvironment(QProcess::systemEnvironment() + environment);
        p.start(zelkExecutable(), args);
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000);
        if (p.state() != QProcess::NotRunning)
            p.kill(), p.waitForFinished(2000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    bool mousepadActive() {
        const auto front = workspace.frontmostApplication();
        return front && front->pid == mousepad->pid();
    }
    QString mousepadText() { return field ? accessibility.value(*field).value_or(QString()) : QString(); }

    // Waits for `pred` while watching that mousepad keeps the focus.
    bool waitWatchingFocus(const std::function<bool()>& pred, int timeoutMs) {
        return waitUntil(
            [&] {
                if (!mousepadActive())
                    focusLost = true;
                return pred();
            },
            timeoutMs);
    }
    bool recording() {
        return !daemon->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                    .trimmed()
                    .isEmpty();
    }
    int logged(const QString& line) { return app->output().count(line); }
    void feed(QByteArray pcm) {
        if (feeder.joinable())
            feeder.join();
        feeder = std::thread([this, pcm = std::move(pcm)] { daemon->feed(pcm); });
    }
    bool waitForMicrophone() {
        if (!waitWatchingFocus([this] { return recording(); }, 10000))
            return false;
        const QString firstFrame = QStringLiteral("麦克风首帧到达");
        for (int i = 0; i < 100 && logged(firstFrame) == 0; ++i) {
            feed(silence48k(0.1));
            feeder.join();
            waitWatchingFocus([&] { return logged(firstFrame) > 0; }, 200);
        }
        return logged(firstFrame) > 0;
    }
    void speak() {
        std::atomic<bool> done = false;
        std::thread writer([&] {
            daemon->feedInRealTime(SpeechSample::get().pcm48k + silence48k(1.0));
            done = true;
        });
        waitWatchingFocus([&] { return done.load(); }, 60000);
        writer.join();
    }
    static bool wtype(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("wtype"), args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    TestHome home;
    ModelRoot root;
    QTemporaryDir scratch;
    std::unique_ptr<PulseDaemon> daemon;
    QStringList environment;
    AtspiAccessibility accessibility{AtspiAccessibility::ActiveWindow::accessibility};
    WaylandWorkspace workspace{accessibility};
    std::unique_ptr<LaunchedApp> app;
    std::unique_ptr<LaunchedApp> mousepad;
    std::optional<AccessibleElement> field;
    std::thread feeder;
    bool focusLost = false;
};

// Saves what the compositor shows, for a person to look at.
void screenshot(const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../artefacts/wayland");
    QDir().mkpath(dir);
    QProcess::execute(QStringLiteral("grim"), {dir + QLatin1Char('/') + name + QStringLiteral(".png")});
}

TEST(SwayDictation, F2BoundBySwayDictatesIntoNativeMousepadKeepingTheFocus) {
    bool ran = false;
    runInsideCompositor(QStringLiteral("sway"), ran);
    if (ran)
        return;
    SwaySession s;
    if (!s.skipReason.isEmpty())
        GTEST_SKIP() << s.skipReason.toStdString();

    // mousepad as a native Wayland client, focused.
    s.mousepad = std::make_unique<LaunchedApp>(
        QStringLiteral("mousepad"), QStringList{QStringLiteral("--disable-server")},
        QStringList{QStringLiteral("GSETTINGS_BACKEND=memory"), QStringLiteral("GDK_BACKEND=wayland")});
    ASSERT_TRUE(waitUntil([&] { return s.mousepadActive(); }, 15000)) << s.mousepad->output().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return (s.field = s.accessibility.focusedElement()) && s.accessibility.characterCount(*s.field); }, 10000))
        << "mousepad exposes no focused element";

    s.app = std::make_unique<LaunchedApp>(zelkExecutable(), QStringList{}, s.environment);
    ASSERT_TRUE(waitUntil([&] { return s.app->output().contains(QStringLiteral("识别引擎已就绪")); }, 60000))
        << s.app->output().toStdString();
    const QString routes = s.app->output().section(QStringLiteral("桌面会话："), 1, 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(routes.startsWith(QStringLiteral("wayland（wlroots"))) << routes.toStdString();
    EXPECT_TRUE(routes.contains(QStringLiteral("按键：virtual keyboard"))) << routes.toStdString();
    EXPECT_TRUE(routes.contains(QStringLiteral("剪贴板：data-control"))) << routes.toStdString();
    ASSERT_TRUE(s.waitWatchingFocus([] { return true; }, 100));

    // F2 from a keyboard (wtype's virtual one): sway runs `zelk --toggle`.
    ASSERT_TRUE(SwaySession::wtype({QStringLiteral("-k"), QStringLiteral("F2")}));
    ASSERT_TRUE(s.waitForMicrophone()) << "no recording after F2\n" << s.app->output().toStdString();
    screenshot(QStringLiteral("sway-recording"));
    s.speak();
    ASSERT_TRUE(SwaySession::wtype({QStringLiteral("-k"), QStringLiteral("F2")}));
    EXPECT_TRUE(s.waitWatchingFocus([&] { return heardTheSentence(s.mousepadText()); }, 60000))
        << "mousepad: " << s.mousepadText().toStdString() << "\n"
        << s.app->output().toStdString();
    screenshot(QStringLiteral("sway-delivered"));
    EXPECT_FALSE(s.focusLost) << "the focus left mousepad";
    EXPECT_TRUE(s.accessibility.isFocused(*s.field).value_or(false)) << "the text field lost the keyboard focus";

    const Ran history = s.zelk({QStringLiteral("history"), QStringLiteral("--json")});
    const QJsonArray rows = QJsonDocument::fromJson(history.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1) << history.err.toStdString();
    EXPECT_EQ(rows.at(0).toObject().value("outcome").toString(), QStringLiteral("pasted"));
    EXPECT_EQ(rows.at(0).toObject().value("delivered").toString(), s.mousepadText());
}

} // namespace
