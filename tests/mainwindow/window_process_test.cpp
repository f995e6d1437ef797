// The tray's side of the main window's process: it starts the window's
// process, accepts only that process on the bus, relays the page's messages to
// the bridge and the bridge's pushes back, and lets go of everything when the
// window's process ends. A stand-in plays the window (tests/mainwindow/standin).
#include "core/clock.h"
#include "core/main_window_bus.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_main_actions.h"
#include "fakes/fake_system_info.h"
#include "language/personal_dictionary.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/web_bridge.h"
#include "mainwindow/window_process.h"
#include "session/app_state.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "support/test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace zelk;

namespace {

class WindowProcessTest : public ::testing::Test {
protected:
    test::TestHome home;
    VirtualClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0))};
    AppState state;
    HistoryStore history{home.path() + QStringLiteral("/history.db"), clock};
    NotesStore notes{home.path() + QStringLiteral("/notes.db"), clock};
    PersonalDictionary dictionary{home.path() + QStringLiteral("/dictionary.json")};
    WordSuggestionStore suggestions{home.path() + QStringLiteral("/word_suggestions.json"), &clock};
    MainRouter router;
    test::FakeMainActions actions;
    test::FakeClipboard clipboard;
    test::FakeSystemInfo system;
    QString eventsPath = home.path() + QStringLiteral("/window-events.txt");
    std::unique_ptr<MainWindowProcess> window;

    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a D-Bus session bus (run under tools/desktop-session.sh)";
        window = makeWindow(QStringLiteral(ZELK_WINDOW_STANDIN));
    }

    std::unique_ptr<MainWindowProcess> makeWindow(const QString& program) {
        MainDeps deps{&state, &history, &notes, &dictionary, &suggestions, &router, actions.actions(), {}};
        deps.services.clock = &clock;
        deps.services.clipboard = &clipboard;
        deps.services.system = &system;
        deps.services.hasCompositor = [] { return false; };
        return std::make_unique<MainWindowProcess>(deps,
                                                   MainWindowProcess::Launch{program, {QStringLiteral("--events"), eventsPath}});
    }

    QStringList events() const {
        QFile f(eventsPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool sawEvent(const QString& prefix, int times = 1) {
        return test::waitUntil([&] {
            const QStringList seen = events();
            return std::count_if(seen.cbegin(), seen.cend(), [&](const QString& e) { return e.startsWith(prefix); }) >= times;
        });
    }
    void tell(const QString& line) { window->process()->write((line + QLatin1Char('\n')).toUtf8()); }
    void post(const QString& json) { tell(QStringLiteral("post ") + json); }
    // Opens the window and waits until the stand-in has attached.
    void open(std::optional<MainPage> page = std::nullopt) {
        QSignalSpy attached(window.get(), &MainWindowProcess::attached);
        window->show(page);
        ASSERT_TRUE(attached.wait(10'000));
        ASSERT_TRUE(sawEvent(QStringLiteral("attach true")));
    }

    // A call to the tray's side from a connection that is not the window's process.
    QDBusMessage callFromOutside(const char* method, const QVariantList& args = {}) {
        QDBusMessage reply;
        {
            QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("outsider"));
            QDBusMessage m = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                            QLatin1String(MainWindowBus::hostPath),
                                                            QLatin1String(MainWindowBus::hostInterface), QLatin1String(method));
            m.setArguments(args);
            // Answered by this thread's event loop: wait without blocking it.
            const QDBusPendingCall pending = other.asyncCall(m);
            test::waitUntil([&] { return pending.isFinished(); });
            reply = pending.reply();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("outsider"));
        return reply;
    }
};

TEST_F(WindowProcessTest, ThePageTalksToTheBridgeThroughTheWindowsProcess) {
    open(MainPage::history);
    EXPECT_EQ(router.page(), MainPage::history);
    EXPECT_TRUE(sawEvent(QStringLiteral("args --opaque")));
    ASSERT_NE(window->bridge(), nullptr);

    post(QStringLiteral(R"({"cmd":"ready"})"));
    ASSERT_TRUE(sawEvent(QStringLiteral("Evaluate window.zelkReceive && window.zelkReceive({\"data\":{\"activity\"")));
    post(QStringLiteral(R"({"cmd":"openPage","page":"notes"})"));
    ASSERT_TRUE(test::waitUntil([&] { return router.page() == MainPage::notes; }));
    post(QStringLiteral(R"({"cmd":"startDictation"})"));
    ASSERT_TRUE(test::waitUntil([&] { return actions.calls.contains(QStringLiteral("startDictation")); }));

    // What the application does reaches the open page.
    router.setCrystalDark(true);
    EXPECT_TRUE(sawEvent(QStringLiteral("SetDark true")));
    window->show();
    EXPECT_TRUE(sawEvent(QStringLiteral("Raise")));

    QSignalSpy closed(window.get(), &MainWindowProcess::closed);
    post(QStringLiteral(R"({"cmd":"windowClose"})"));
    ASSERT_TRUE(sawEvent(QStringLiteral("Close")));
    tell(QStringLiteral("closed"));
    ASSERT_TRUE(closed.wait(10'000));
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(window->bridge(), nullptr);
}

// Another program on the session bus may not attach in the window's place,
// nor post commands to the bridge.
TEST_F(WindowProcessTest, OnlyTheStartedProcessIsHeard) {
    auto accepted = [](const QDBusMessage& m) {
        return m.type() == QDBusMessage::ReplyMessage && m.arguments().value(0).toBool();
    };
    EXPECT_FALSE(accepted(callFromOutside("Attach")));
    open();
    const QDBusMessage late = callFromOutside("Attach");
    EXPECT_EQ(late.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(accepted(late));
    callFromOutside("Post", {QStringLiteral(R"({"cmd":"openPage","page":"settings"})")});
    callFromOutside("Closed");
    EXPECT_EQ(router.page(), MainPage::overview);
    // The window's own second attempt is refused too: one page, one bridge.
    tell(QStringLiteral("attach"));
    ASSERT_TRUE(sawEvent(QStringLiteral("attach false")));
    post(QStringLiteral(R"({"cmd":"openPage","page":"dictionary"})"));
    ASSERT_TRUE(test::waitUntil([&] { return router.page() == MainPage::dictionary; }));
    EXPECT_NE(window->bridge(), nullptr);
}

// A message past the limit is refused with an error before anything reads it.
TEST_F(WindowProcessTest, OversizeMessagesAreRefused) {
    open();
    const QString longest(MainWindowProcess::maxPostChars, QLatin1Char('x'));
    EXPECT_EQ(callFromOutside("Post", {longest}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(callFromOutside("Post", {longest + QLatin1Char('x')}).type(), QDBusMessage::ErrorMessage);
    post(QStringLiteral(R"({"cmd":"openPage","page":"notes"})"));
    EXPECT_TRUE(test::waitUntil([&] { return router.page() == MainPage::notes; }));
}

TEST_F(WindowProcessTest, ACrashedWindowCanBeOpenedAgain) {
    open();
    QSignalSpy closed(window.get(), &MainWindowProcess::closed);
    tell(QStringLiteral("crash"));
    ASSERT_TRUE(closed.wait(10'000));
    EXPECT_EQ(window->bridge(), nullptr);
    open();
    EXPECT_TRUE(sawEvent(QStringLiteral("attach true"), 2));
}

TEST_F(WindowProcessTest, TheWindowsProcessEndsWithTheTray) {
    open();
    const qint64 pid = window->process()->processId();
    window.reset();
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

TEST_F(WindowProcessTest, AProgramThatCannotStartLeavesTheWindowClosed) {
    window.reset();
    window = makeWindow(home.path() + QStringLiteral("/no-such-program"));
    QSignalSpy closed(window.get(), &MainWindowProcess::closed);
    window->show();
    ASSERT_TRUE(test::waitUntil([&] { return closed.count() == 1; }));
    EXPECT_FALSE(window->isOpen());
}

} // namespace
