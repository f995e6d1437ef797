// The main window over real stores in the XDG folders of the environment, for
// the end-to-end page tests: this program is the tray's side (stores, bridge)
// and starts the built zelk's window process, as the tray does. Actions and clipboard writes are printed on
// standard output ("action <name>", "clipboard <text>"); standard input takes
// "history <text>" (records a dictation), "show [page]", "close" and "quit".
#include "asr/asr_model_downloader.h"
#include "core/clock.h"
#include "core/settings.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_system_info.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/window_process.h"
#include "polish/endpoint_polish_service.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace zelk;

namespace {

void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Records the writes and also prints them, so the test sees what was copied.
class PrintingClipboard final : public Clipboard {
public:
    quint64 changeCount() override { return m_changes; }
    QList<QStringList> itemTypes() override { return {}; }
    std::optional<QByteArray> data(int, const QString&) override { return std::nullopt; }
    std::optional<QString> text() override { return m_text; }
    void clear() override {
        ++m_changes;
        m_text.reset();
    }
    void setText(const QString& text) override {
        ++m_changes;
        m_text = text;
        say(QStringLiteral("clipboard ") + QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    }
    void writeItems(const QList<Item>&) override { ++m_changes; }

private:
    quint64 m_changes = 0;
    std::optional<QString> m_text;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    Clock& clock = Clock::shared();
    AppState state;
    HistoryStore history(HistoryStore::defaultPath(), clock);
    NotesStore notes(NotesStore::defaultPath(), clock);
    PersonalDictionary dictionary;
    dictionary.load();
    WordSuggestionStore suggestions({}, &clock);
    MainRouter router;
    PrintingClipboard clipboard;
    test::FakeSystemInfo system;
    ASRModelDownloader downloader;

    auto action = [](const char* name) { return [name] { say(QStringLiteral("action ") + QLatin1String(name)); }; };
    MainActions actions;
    actions.startDictation = action("startDictation");
    actions.runDemo = action("runDemo");
    actions.dictionaryChanged = action("dictionaryChanged");
    actions.promptAccessibility = action("promptAccessibility");
    actions.hasAccessibility = [] { return true; };
    actions.hotkeyChanged = action("hotkeyChanged");
    actions.askRewrite = action("askRewrite");
    actions.acceptSuggestion = [](const QString& entry) { say(QStringLiteral("action acceptSuggestion ") + entry); };

    MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, actions, {}};
    deps.services.clock = &clock;
    deps.services.clipboard = &clipboard;
    deps.services.system = &system;
    deps.services.asrDownloader = &downloader;
    // The real endpoint service: its key goes to the session's keyring.
    deps.services.endpoint = &EndpointPolishService::shared();
    deps.services.appVersion = QStringLiteral(ZELK_VERSION);
    deps.services.checkForUpdates = action("checkForUpdates");
    deps.services.listMicrophones = [] {
        return QList<MicDevices::Device>{{1, QStringLiteral("test-mic"), QStringLiteral("Test microphone"), false}};
    };

    MainWindowProcess::Launch launch{QStringLiteral(ZELK_PROGRAM), {}};
    if (qEnvironmentVariableIsSet("ZELK_TEST_WEBUI_DIR"))
        launch.arguments << QStringLiteral("--page-dir") << qEnvironmentVariable("ZELK_TEST_WEBUI_DIR");
    MainWindowProcess controller(deps, launch);
    QObject::connect(&controller, &MainWindowProcess::closed, [] { say(QStringLiteral("closed")); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        static QByteArray pending;
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            const QString rest = line.section(QLatin1Char(' '), 1);
            if (word == QLatin1String("history")) {
                HistoryEntry e;
                e.createdAt = clock.wallNow();
                e.mode = QStringLiteral("clean");
                e.appName = QStringLiteral("Mousepad");
                e.draft = rest;
                e.delivered = rest;
                e.duration = 4;
                e.outcome = QStringLiteral("pasted");
                history.add(e);
                say(QStringLiteral("added"));
            } else if (word == QLatin1String("show")) {
                controller.show(mainPageFromRaw(rest));
                say(QStringLiteral("shown"));
            } else if (word == QLatin1String("close")) {
                controller.close();
            } else if (word == QLatin1String("quit")) {
                app.quit();
            }
        }
    });

    controller.show(argc > 1 ? mainPageFromRaw(QString::fromLocal8Bit(argv[1])) : std::nullopt);
    say(QStringLiteral("shown"));
    return app.exec();
}
