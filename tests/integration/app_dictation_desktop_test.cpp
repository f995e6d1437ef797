// The `zelk` program as a user runs it: started in a fresh home with the real
// English streaming model, F2 pressed with xdotool while mousepad has the
// focus, speech into a FIFO microphone, F2 again; the words land in mousepad
// and in the history that `zelk history` reads.

#include "asr/asr_test_support.h"
#include "asr/model_locator.h"
#include "audio/pulse_daemon.h"
#include "core/settings.h"
#include "desktop/desktop_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zelk;
using namespace zelk::test;

namespace {

// The final pass: a tiny generated offline model that hears nothing, so the
// streaming model's words are what a dictation delivers.
const QString kFinalPass = QStringLiteral("zelk-test-final-silent");

// The engine's words for the sample sentence, "Testing the microphone, one two three."
bool heardTheSentence(const QString& text) {
    const QString upper = text.toUpper();
    return upper.contains(QStringLiteral("MICROPHONE")) || upper.contains(QStringLiteral("TESTING")) ||
           upper.contains(QStringLiteral("ONE TWO THREE"));
}

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

class AppDictation : public ::testing::Test {
protected:
    void SetUp() override {
        ZELK_SKIP_WITHOUT_DESKTOP(true);
        const QString model = sharedModelsDir();
        if (model.isEmpty())
            GTEST_SKIP() << "the real model folder ../shared/models is absent";
        if (SpeechSample::get().pcm48k.isEmpty())
            GTEST_SKIP() << "espeak-ng or sox is missing";
        const QString silent = syntheticModel(QStringLiteral("offline-silent"));
        ASSERT_TRUE(QFile::exists(silent + QStringLiteral("/tokens.txt"))) << "tools/gen-test-models.py failed";
        desktop = std::make_unique<RealDesktop>();
        daemon = std::make_unique<PulseDaemon>();
        if (!daemon->failure().isEmpty())
            GTEST_SKIP() << daemon->failure().toStdString();

        // The built-in streaming model's folder holds the real model; the final
        // pass is chosen from the catalogue the way a user does.
        root.install(ModelLocator::streamingModelName, model);
        root.install(kFinalPass, silent);
        const QString catalogue = scratch.filePath(QStringLiteral("catalogue.json"));
        QFile file(catalogue);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"models": [{"name": "%1", "role": "finalPass", "kind": "transducer",
            "languages": ["en"], "bytes": 2600, "source": "https://models.invalid/",
            "files": [{"use": "encoder", "pattern": "encoder.onnx"}, {"use": "decoder", "pattern": "decoder.onnx"},
                      {"use": "joiner", "pattern": "joiner.onnx"}, {"use": "tokens", "pattern": "tokens.txt"}]}]})")
                       .arg(kFinalPass)
                       .toUtf8());
        file.close();
        environment = {QStringLiteral("ZELK_MODEL_CATALOGUE=") + catalogue, QStringLiteral("PULSE_SERVER=") + daemon->server(),
                       // The first microphone frame and the loaded engines are logged at the debug level.
                       QStringLiteral("QT_LOGGING_RULES=cn.zelk.mac.*.debug=true")};
        home.preferences().setValue(Settings::Key::cloudPolishUserDisabled, true);
        const Ran use = zelk({QStringLiteral("models"), QStringLiteral("use"), QStringLiteral("final"), kFinalPass});
        ASSERT_EQ(use.exitCode, 0) << use.err.toStdString();

        app = std::make_unique<LaunchedApp>(zelkExecutable(), QStringList{}, environment);
        ASSERT_TRUE(waitUntil([this] { return app->output().contains(QStringLiteral("识别引擎已就绪")); }, 60000))
            << app->output().toStdString();
        ASSERT_TRUE(app->output().contains(QStringLiteral("Zelk 启动完成"))) << app->output().toStdString();
        EXPECT_FALSE(windowVisible(QStringLiteral("^Zelk$"))) << "no first-run window with the models in place";
    }

    void TearDown() override {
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

    QJsonArray historyRows() {
        const Ran run = zelk({QStringLiteral("history"), QStringLiteral("--json")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QJsonDocument::fromJson(run.out.toUtf8()).array();
    }

    void openMousepad() {
        mousepad.reset();
        mousepad = launchMousepad();
        ASSERT_TRUE(mousepad->waitUntilActive()) << mousepad->output().toStdString();
        field = waitForFocusedElement(desktop->accessibility);
        ASSERT_TRUE(field) << "mousepad exposes no focused element";
    }
    QString mousepadText() { return desktop->accessibility.value(*field).value_or(QString()); }

    // Waits for `pred` while watching that mousepad keeps the focus.
    bool waitWatchingFocus(const std::function<bool()>& pred, int timeoutMs) {
        return waitUntil(
            [&] {
                const auto front = desktop->workspace.frontmostApplication();
                if (!front || front->pid != mousepad->pid())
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

    // Writes into the FIFO from another thread: a write blocks while the source reads.
    void feed(QByteArray pcm) {
        if (feeder.joinable())
            feeder.join();
        feeder = std::thread([this, pcm = std::move(pcm)] { daemon->feed(pcm); });
    }
    void waitForFeed() {
        if (feeder.joinable())
            feeder.join();
    }

    // After the start key: waits for the record stream and for its first block
    // (what the source reads before the stream is connected is lost).
    void waitForMicrophone(int framesBefore) {
        ASSERT_TRUE(waitWatchingFocus([this] { return recording(); }, 10000)) << "no record stream\n"
                                                                              << app->output().toStdString();
        const QString firstFrame = QStringLiteral("麦克风首帧到达");
        for (int i = 0; i < 100 && logged(firstFrame) == framesBefore; ++i) {
            feed(silence48k(0.1));
            waitForFeed();
            waitWatchingFocus([&] { return logged(firstFrame) > framesBefore; }, 200);
        }
        ASSERT_GT(logged(firstFrame), framesBefore) << "no audio reached zelk\n" << app->output().toStdString();
    }
    // Speaks the sentence, then a second of silence, at a microphone's pace.
    void speak() {
        std::atomic<bool> done = false;
        std::thread writer([&] {
            daemon->feedInRealTime(SpeechSample::get().pcm48k + silence48k(1.0));
            done = true;
        });
        waitWatchingFocus([&] { return done.load(); }, 60000);
        writer.join();
    }

    // Stops with `stop` and waits for the delivered text in mousepad; answers it.
    QString finishAndCollect(const std::function<void()>& stop, int finishedBefore) {
        stop();
        const QString finished = QStringLiteral("识别完成：");
        EXPECT_TRUE(waitWatchingFocus([&] { return logged(finished) > finishedBefore; }, 60000)) << app->output().toStdString();
        EXPECT_TRUE(waitWatchingFocus([&] { return heardTheSentence(mousepadText()); }, 10000))
            << "mousepad: " << mousepadText().toStdString() << "\n"
            << app->output().toStdString();
        return mousepadText();
    }

    void pressKey(const QString& key) { ASSERT_TRUE(xdotool({QStringLiteral("key"), key})); }

    TestHome home;
    ModelRoot root;
    QTemporaryDir scratch;
    std::unique_ptr<PulseDaemon> daemon;
    QStringList environment;
    std::unique_ptr<RealDesktop> desktop;
    std::unique_ptr<LaunchedApp> app;
    std::unique_ptr<LaunchedApp> mousepad;
    std::optional<AccessibleElement> field;
    std::thread feeder;
    bool focusLost = false;
};

// One start of the program serves the three ways a session runs.
TEST_F(AppDictation, F2EscapeAndRemoteToggleDriveSessionsIntoMousepad) {
    const QString finished = QStringLiteral("识别完成：");

    // F2, speech, F2: the words land in mousepad and in the history.
    openMousepad();
    pressKey(QStringLiteral("F2"));
    waitForMicrophone(0);
    speak();
    const QString text = finishAndCollect([this] { pressKey(QStringLiteral("F2")); }, 0);
    EXPECT_FALSE(focusLost) << "the focus left mousepad";
    EXPECT_TRUE(desktop->accessibility.isFocused(*field).value_or(false)) << "the text field lost the keyboard focus";
    QJsonArray rows = historyRows();
    ASSERT_EQ(rows.size(), 1) << app->output().toStdString();
    const QJsonObject row = rows.at(0).toObject();
    EXPECT_EQ(row.value("delivered").toString(), text);
    EXPECT_EQ(row.value("outcome").toString(), QStringLiteral("pasted"));
    EXPECT_TRUE(heardTheSentence(row.value("draft").toString())) << row.value("draft").toString().toStdString();
    EXPECT_FALSE(recording()) << "the microphone stays open after the session";

    // Escape while recording: nothing pasted, nothing recorded.
    openMousepad();
    pressKey(QStringLiteral("F2"));
    waitForMicrophone(1);
    speak();
    pressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(waitWatchingFocus([this] { return !recording(); }, 10000)) << "the record stream stays after Escape";
    // A key typed after the cancel is what mousepad holds: nothing was pasted.
    pressKey(QStringLiteral("x"));
    EXPECT_TRUE(waitWatchingFocus([this] { return mousepadText() == QStringLiteral("x"); }, 5000))
        << "mousepad: " << mousepadText().toStdString();
    EXPECT_EQ(logged(finished), 1) << app->output().toStdString();
    EXPECT_EQ(historyRows().size(), 1);
    EXPECT_FALSE(focusLost);

    // `zelk --toggle` twice does what F2 does, here after a word already in the
    // field: the dictated words do not run into it.
    openMousepad();
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("Note")}));
    ASSERT_TRUE(waitWatchingFocus([this] { return mousepadText() == QStringLiteral("Note"); }, 5000))
        << "mousepad: " << mousepadText().toStdString();
    ASSERT_EQ(zelk({QStringLiteral("--toggle")}).exitCode, 0);
    waitForMicrophone(2);
    speak();
    const QString remote = finishAndCollect([this] { EXPECT_EQ(zelk({QStringLiteral("--toggle")}).exitCode, 0); }, 1);
    EXPECT_FALSE(focusLost);
    rows = historyRows();
    ASSERT_EQ(rows.size(), 2);
    const QString delivered = rows.at(0).toObject().value("delivered").toString();
    EXPECT_EQ(remote, QStringLiteral("Note ") + delivered) << "newest first, and kept apart from the word before it";
}

} // namespace
