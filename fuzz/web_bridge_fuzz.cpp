// links: zelk_mainwindow
#include "core/clock.h"
#include "core/preference_store.h"
#include "core/regular_file.h"
#include "core/settings.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "mainwindow/web_page_sink.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace zelk;

class Sink final : public WebPageSink {
public:
    void evaluate(const QString&) override {}
    void closeWindow() override {}
    void minimizeWindow() override {}
    void zoomWindow() override {}
};

// One set of stores for the whole run, as one open window sees one application.
struct World {
    QTemporaryDir dir;
    PreferenceStore prefs{dir.filePath(QStringLiteral("preferences.json"))};
    VirtualClock clock{QDateTime(QDate(2026, 6, 30), QTime(18, 0))};
    AppState state;
    HistoryStore history{dir.filePath(QStringLiteral("history.db")), clock};
    NotesStore notes{dir.filePath(QStringLiteral("notes.db")), clock};
    PersonalDictionary dictionary{dir.filePath(QStringLiteral("dictionary.json"))};
    WordSuggestionStore suggestions{dir.filePath(QStringLiteral("word_suggestions.json")), &clock};
    MainRouter router;
    Sink page;
    std::unique_ptr<WebBridge> bridge;

    World() {
        Settings::setDefaults(&prefs);
        notes.add(NoteKind::task, QStringLiteral("买牛奶"));
        MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, {}, {}};
        deps.services.clock = &clock;
        bridge = std::make_unique<WebBridge>(deps);
        bridge->attach(&page);
        bridge->receive(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("ready")}});
    }

    // Whatever the page sent, the next start must read these files back.
    void checkFilesStayReadable() const {
        for (const char* name : {"preferences.json", "dictionary.json", "word_suggestions.json"}) {
            const QFileInfo file(dir.filePath(QLatin1String(name)));
            if (file.exists() && file.size() > fileCap::settings)
                std::abort();
        }
    }
};

} // namespace

// Any bytes as a message from the main window's page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_web_bridge";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Never destroyed: its timers would wake into the thread's poster, which is
    // gone by the time statics end.
    static World* world = new World;
    world->bridge->receive(QJsonValue(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))));
    QCoreApplication::processEvents();
    world->bridge->flush();
    world->checkFilesStayReadable();
    return 0;
}
