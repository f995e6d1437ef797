#include "app/app_delegate.h"
#include "polish/route_choice.h"

#include "audio/log_capture.h"
#include "core/settings.h"
#include "fake_app_parts.h"
#include "fakes/fake_capsule.h"
#include "polish/polish_vocabulary.h"
#include "session/app_state.h"
#include "support/test_env.h"
#include "update/update_checker.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace zelk;
using namespace std::chrono_literals;
namespace K = Settings::Key;

namespace {

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        home.preferences().setValue(K::appLanguage, QStringLiteral("zh"));
        // No request may leave the machine: an endpoint nobody listens on.
        home.preferences().setValue(K::updateEndpoint, QStringLiteral("http://127.0.0.1:9/version.json"));
        home.preferences().setDate(K::updateCheckedAt, clock.wallNow());
    }

    AppDelegate& delegate() {
        if (!m_delegate) {
            m_delegate = std::make_unique<AppDelegate>(AppDelegate::Parts{
                clock,
                state,
                updates,
                [this] {
                    auto t = std::make_unique<test::FakeTray>();
                    tray = t.get();
                    return t;
                },
                [this]() -> DictationCommands& {
                    created << "dictation";
                    return dictation;
                },
                [this]() -> MainWindowPort& { return mainWindow; },
                [this]() -> Capsule& { return capsule; },
                [this]() -> DemoPort& { return demo; },
                [this](bool prompt) {
                    prompts << prompt;
                    return trusted;
                },
                [this] { return modelsMissing; },
                [this](std::function<void()> hook) { modelsInstalled = std::move(hook); },
                [this](std::function<void()> handler) { relaunch = std::move(handler); },
                [this](const QUrl& url) { opened << url; },
                [this] { ++manualChecks; },
                [this] { ++quits; },
                [this](const char* name) -> std::optional<QString> {
                    const auto it = env.constFind(QString::fromLatin1(name));
                    return it == env.constEnd() ? std::nullopt : std::optional<QString>(*it);
                },
                [this] { return cloudSignedIn; },
                [] { return true; },
            });
        }
        return *m_delegate;
    }

    void launch() { delegate().applicationDidFinishLaunching(); }

    test::TestHome home;
    VirtualClock clock;
    AppState state;
    UpdateChecker updates{clock};
    test::FakeDictation dictation;
    test::FakeMainWindow mainWindow;
    test::FakeCapsule capsule;
    test::FakeDemo demo;
    test::FakeTray* tray = nullptr;
    QStringList created;
    QList<bool> prompts;
    bool trusted = true;
    bool modelsMissing = false;
    bool cloudSignedIn = false;
    std::function<void()> modelsInstalled, relaunch;
    QList<QUrl> opened;
    int manualChecks = 0, quits = 0;
    QHash<QString, QString> env;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(Launch, StepsInOrderWithHotkeyMounted) {
    test::LogCapture log;
    launch();
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->shown);
    EXPECT_FALSE(tray->items.isEmpty());
    EXPECT_EQ(Settings::defaults().string(K::cloudPolishModel), QStringLiteral("auto"));
    EXPECT_EQ(dictation.calls, (QStringList{"startHotkey", "preloadEngines"}));
    EXPECT_TRUE(dictation.rewriteOriginalChanged && dictation.openModelSettings && modelsInstalled && relaunch);
    EXPECT_TRUE(log.lines().contains(
        QStringLiteral("Zelk 启动完成 v%1（构建 %2）").arg(UpdateChecker::currentVersion(), UpdateChecker::currentBuild())));
    EXPECT_EQ(clock.sleeperCount(), 0u) << "nothing is scheduled when models and hotkeys are fine";

    // The hooks reach the right parts.
    modelsInstalled();
    dictation.openModelSettings();
    relaunch();
    EXPECT_TRUE(dictation.calls.contains("asrModelsDidChange"));
    EXPECT_EQ(mainWindow.shown, (QStringList{"settings", "(current)"}));
}

TEST_F(Launch, HotkeyNotMountedPromptsAfterADelayAndRetries) {
    dictation.hotkeyAvailable = false;
    trusted = false;
    test::LogCapture log;
    launch();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("热键未挂载：按键可能已被其他程序占用，定时重试")));
    EXPECT_FALSE(prompts.contains(true));
    clock.advance(1199ms);
    EXPECT_FALSE(prompts.contains(true));
    clock.advance(1ms);
    EXPECT_TRUE(prompts.contains(true));
    // Names the keys and what to do instead of blaming the desktop's settings.
    EXPECT_TRUE(
        dictation.calls.contains(QStringLiteral("showError(F2 或 F3 已被其他程序占用。请在设置里换一个按键，或在桌面的"
                                                "键盘设置里把命令 zelk --toggle 绑定到一个按键。,8)")))
        << dictation.calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dictation.calls.last(), QStringLiteral("keepRetryingHotkey"));

    // The menu offers the permission until the retry mounts the keys.
    auto hasGrant = [&] {
        for (const auto& item : tray->items)
            if (item.action == MenuAction::grantAccessibility)
                return true;
        return false;
    };
    EXPECT_TRUE(hasGrant());
    trusted = true;
    dictation.retryMounted();
    EXPECT_FALSE(hasGrant());
}

TEST_F(Launch, TakenKeysAreNamedInEnglishToo) {
    home.preferences().setValue(K::appLanguage, QStringLiteral("en"));
    dictation.hotkeyAvailable = false;
    launch();
    clock.advance(1200ms);
    EXPECT_TRUE(dictation.calls.contains(
        QStringLiteral("showError(Another program already uses F2 or F3. Choose another key in Settings, or bind the command "
                       "zelk --toggle to a key in your desktop's keyboard settings.,8)")))
        << dictation.calls.join(QLatin1Char('|')).toStdString();
}

TEST_F(Launch, HotkeyMountedBeforeThePromptShowsNoError) {
    dictation.hotkeyAvailable = false;
    launch();
    dictation.mounted = true;
    clock.advance(2s);
    EXPECT_FALSE(prompts.contains(true));
    EXPECT_FALSE(dictation.calls.contains("keepRetryingHotkey"));
}

struct FirstRunCase {
    const char* name;
    bool missing;
    bool onboardingDone;
    QStringList shown;
};

void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.name; }

class FirstRun : public Launch, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRun, OpensTheWindowAfterADelay) {
    modelsMissing = GetParam().missing;
    home.preferences().setValue(K::onboardingDone, GetParam().onboardingDone);
    launch();
    clock.advance(799ms);
    EXPECT_TRUE(mainWindow.shown.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(mainWindow.shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, FirstRun,
                         ::testing::Values(FirstRunCase{"ModelsMissingFirstTime", true, false, {"overview"}},
                                           FirstRunCase{"ModelsMissingAfterOnboarding", true, true, {"settings"}},
                                           FirstRunCase{"ModelsPresent", false, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShowMainCase {
    const char* name;
    QString value;
    QStringList shown;
};

void PrintTo(const ShowMainCase& c, std::ostream* os) { *os << c.name; }

class ShowMainAtLaunch : public Launch, public ::testing::WithParamInterface<ShowMainCase> {};

TEST_P(ShowMainAtLaunch, OpensThePage) {
    env.insert("ZELK_SHOW_MAIN", GetParam().value);
    launch();
    clock.advance(299ms);
    EXPECT_TRUE(mainWindow.shown.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(mainWindow.shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, ShowMainAtLaunch,
                         ::testing::Values(ShowMainCase{"History", "history", {"history"}},
                                           ShowMainCase{"Settings", "settings", {"settings"}},
                                           ShowMainCase{"UnknownPageKeepsTheCurrentOne", "foo", {"(current)"}},
                                           ShowMainCase{"EmptyKeepsTheCurrentOne", "", {"(current)"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Launch, DemoAtLaunchOnlyForOne) {
    env.insert("ZELK_DEMO", "yes");
    launch();
    clock.advance(1s);
    EXPECT_EQ(demo.runs, 0);

    env.insert("ZELK_DEMO", "1");
    m_delegate.reset();
    launch();
    clock.advance(499ms);
    EXPECT_EQ(demo.runs, 0);
    clock.advance(1ms);
    EXPECT_EQ(demo.runs, 1);
    demo.onShow();
    demo.onFinish();
    EXPECT_EQ(capsule.calls, (QStringList{"show", "hide"}));
}

TEST_F(Launch, DelayedStepsDieWithTheDelegate) {
    modelsMissing = true;
    env.insert("ZELK_SHOW_MAIN", "notes");
    launch();
    m_delegate.reset();
    clock.advance(2s);
    EXPECT_TRUE(mainWindow.shown.isEmpty());
}

TEST_F(Launch, FoundUpdateRebuildsTheMenu) {
    launch();
    ASSERT_TRUE(updates.onFound);
    const int before = tray->builds;
    updates.onFound();
    EXPECT_EQ(tray->builds, before + 1);
    dictation.rewriteOriginal = true;
    dictation.rewriteOriginalChanged();
    bool found = false;
    for (const auto& item : tray->items)
        found |= item.action == MenuAction::copyRewriteOriginal;
    EXPECT_TRUE(found);
}

// The main window writes these settings; the menu follows at once.
TEST_F(Launch, TheMenuFollowsALanguageOrToneChangeMadeElsewhere) {
    launch();
    auto title = [this](const QString& prefix) {
        for (const auto& item : tray->items)
            if (item.title.startsWith(prefix))
                return item.title;
        return QString();
    };
    ASSERT_EQ(title(QStringLiteral("新手引导")), QStringLiteral("新手引导…"));
    home.preferences().setValue(K::toneLevel, 4);
    home.preferences().setValue(K::appLanguage, QStringLiteral("en"));
    const int builds = tray->builds;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(tray->builds, builds + 1) << "one rebuild for both changes";
    EXPECT_EQ(title(QStringLiteral("Getting")), QStringLiteral("Getting started…"));
    const auto tone = std::find_if(tray->items.begin(), tray->items.end(), [](const MenuItem& item) {
        return !item.submenu.isEmpty() && item.submenu.first().action == MenuAction::selectTone;
    });
    ASSERT_NE(tone, tray->items.end());
    EXPECT_TRUE(tone->title.endsWith(label(ToneLevel::formal))) << tone->title.toStdString();
}

TEST_F(Launch, TrayLookFollowsTheSession) {
    launch();
    state.setSession(SessionState::recording(clock.wallNow()));
    EXPECT_EQ(tray->look, TrayPort::Look::recording);
    state.setSession(SessionState::refining(RefineStage::polishing));
    EXPECT_EQ(tray->look, TrayPort::Look::refining);
    state.setSession(SessionState::done(QStringLiteral("ok")));
    EXPECT_EQ(tray->look, TrayPort::Look::idle);
}

// ---- menu actions ------------------------------------------------------------

class MenuActions : public Launch {
protected:
    void SetUp() override {
        Launch::SetUp();
        launch();
        dictation.calls.clear();
    }
};

TEST_F(MenuActions, ToggleStartsOrFinishes) {
    delegate().perform(MenuAction::toggleDictation);
    state.setSession(SessionState::recording(clock.wallNow()));
    delegate().perform(MenuAction::toggleDictation);
    delegate().askRewrite();
    state.setSession(SessionState::idle());
    delegate().askRewrite();
    EXPECT_EQ(dictation.calls, (QStringList{"start", "finish", "finish", "start(ask)"}));
}

TEST_F(MenuActions, ModeChoiceStoresOnlyRealModes) {
    delegate().perform(MenuAction::selectMode, QStringLiteral("doc"));
    EXPECT_EQ(Settings::mode(), PolishMode::doc);
    const int builds = tray->builds;
    delegate().perform(MenuAction::selectMode, QStringLiteral("polish"));
    EXPECT_EQ(Settings::mode(), PolishMode::doc);
    EXPECT_EQ(tray->builds, builds) << "an unknown value changes nothing";
}

TEST_F(MenuActions, ModeChoiceDuringARecordingLeavesTheSessionAlone) {
    state.setSession(SessionState::recording(clock.wallNow()));
    delegate().perform(MenuAction::selectMode, QStringLiteral("translate"));
    EXPECT_EQ(Settings::mode(), PolishMode::translate);
    EXPECT_TRUE(state.session().isRecording());
    EXPECT_TRUE(dictation.calls.isEmpty());
}

TEST_F(MenuActions, ToneChoiceStoresOnlyOneToSix) {
    delegate().perform(MenuAction::selectTone, 4);
    EXPECT_EQ(Settings::defaults().integer(K::toneLevel), 4);
    delegate().perform(MenuAction::selectTone, 9);
    EXPECT_EQ(Settings::defaults().integer(K::toneLevel), 4);
}

// The route item names the route that polishes and takes only one that can.
TEST_F(MenuActions, PolishRouteChoiceTakesOnlyARouteThatCanPolish) {
    auto routeTitle = [this] {
        for (const auto& item : tray->items)
            if (!item.submenu.isEmpty() && item.submenu.first().action == MenuAction::selectPolishRoute)
                return item.title;
        return QString();
    };
    EXPECT_EQ(routeTitle(), QStringLiteral("润色方式：关闭"));
    delegate().perform(MenuAction::selectPolishRoute, QStringLiteral("cloud"));
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::cloud) << "signed out: nothing changed";
    delegate().perform(MenuAction::selectPolishRoute, QStringLiteral("endpoint"));
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::cloud) << "no endpoint set up";

    cloudSignedIn = true;
    home.preferences().setValue(K::cloudPolishUserDisabled, true);
    delegate().perform(MenuAction::selectPolishRoute, QStringLiteral("cloud"));
    EXPECT_EQ(PolishRouteChoice::effective(true), ChosenRoute::cloud);
    EXPECT_EQ(routeTitle(), QStringLiteral("润色方式：Zelk 云"));
    delegate().perform(MenuAction::selectPolishRoute, QStringLiteral("off"));
    EXPECT_EQ(routeTitle(), QStringLiteral("润色方式：关闭"));
    delegate().perform(MenuAction::selectPolishRoute, 3);
    EXPECT_EQ(PolishRouteChoice::chosen(), ChosenRoute::off);
}

TEST_F(MenuActions, TogglesAndTargetRebuildTheMenu) {
    delegate().perform(MenuAction::toggleAutoMode);
    delegate().perform(MenuAction::toggleSkipPolish);
    delegate().perform(MenuAction::toggleSkipPolish);
    delegate().perform(MenuAction::selectTranslateTarget, QStringLiteral("Deutsch"));
    EXPECT_TRUE(Settings::autoMode());
    EXPECT_FALSE(Settings::skipPolish());
    EXPECT_EQ(Settings::translateTarget(), QStringLiteral("Deutsch"));
    bool checkedDeutsch = false;
    for (const auto& item : tray->items)
        for (const auto& sub : item.submenu)
            checkedDeutsch |= sub.title == QStringLiteral("Deutsch") && sub.checked;
    EXPECT_TRUE(checkedDeutsch);
}

TEST_F(MenuActions, PagesAndOnboarding) {
    delegate().perform(MenuAction::showMainWindow);
    delegate().perform(MenuAction::showHistory);
    delegate().perform(MenuAction::showNotes);
    delegate().perform(MenuAction::showDictionary);
    delegate().perform(MenuAction::showSettings);
    delegate().perform(MenuAction::showOnboarding);
    EXPECT_EQ(mainWindow.shown, (QStringList{"(current)", "history", "notes", "dictionary", "settings", "(current)"}));
    EXPECT_EQ(mainWindow.onboardingRequests, 1);
}

TEST_F(MenuActions, HideCapsuleStopsTheDemoAndResetsTheState) {
    state.setSession(SessionState::done(QStringLiteral("x")));
    delegate().perform(MenuAction::hideCapsule);
    EXPECT_EQ(demo.cancels, 1);
    EXPECT_TRUE(state.session().isIdle());
    EXPECT_EQ(capsule.calls, QStringList{"hide"});
}

struct HideCase {
    const char* name;
    SessionState before; // as the session or the demo left it
    bool demoShown;
    QStringList dictationCalls;
    bool resets;
};
void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }

class HideCapsule : public MenuActions, public ::testing::WithParamInterface<HideCase> {};

// Hiding never drops the words of a session: a recording is finished (and
// delivered out of sight), a result being produced is left to finish.
TEST_P(HideCapsule, NeverLosesASession) {
    demo.running = GetParam().demoShown;
    state.setSession(GetParam().before);
    delegate().perform(MenuAction::hideCapsule);
    EXPECT_EQ(demo.cancels, 1);
    EXPECT_EQ(dictation.calls, GetParam().dictationCalls);
    EXPECT_EQ(state.session().isIdle(), GetParam().resets) << state.phase().toStdString();
    EXPECT_EQ(capsule.calls, QStringList{"hide"});
}

INSTANTIATE_TEST_SUITE_P(
    AppDelegate, HideCapsule,
    ::testing::Values(HideCase{"Recording", SessionState::recording(QDateTime::fromSecsSinceEpoch(1)), false, {"finish"}, false},
                      HideCase{"Refining", SessionState::refining(RefineStage::polishing), false, {}, false},
                      HideCase{"TheDemosRecording", SessionState::recording(QDateTime::fromSecsSinceEpoch(1)), true, {}, true},
                      HideCase{"AnError", SessionState::error(QStringLiteral("x")), false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuActions, DemoNeverPlaysOverASession) {
    state.setSession(SessionState::recording(clock.wallNow()));
    delegate().perform(MenuAction::runDemo);
    EXPECT_EQ(demo.runs, 0);
    EXPECT_TRUE(state.session().isRecording());
    demo.running = true; // the demo's own recording: it starts over
    delegate().perform(MenuAction::runDemo);
    EXPECT_EQ(demo.runs, 1);
}

TEST_F(MenuActions, GrantAccessibilityPromptsThenRemounts) {
    dictation.hotkeyAvailable = true;
    prompts.clear();
    delegate().perform(MenuAction::grantAccessibility);
    EXPECT_EQ(prompts.first(), true);
    EXPECT_TRUE(dictation.calls.contains("startHotkey"));
}

TEST_F(MenuActions, UpdatePageOnlyWithAFoundRelease) {
    delegate().perform(MenuAction::openUpdatePage);
    EXPECT_TRUE(opened.isEmpty());
    delegate().perform(MenuAction::checkForUpdates);
    EXPECT_EQ(manualChecks, 1);
}

TEST_F(MenuActions, HotkeyChangeReachesTheController) {
    home.preferences().setValue(K::toggleKey, 96);
    home.preferences().setValue(K::askKey, 97);
    delegate().hotkeyChanged();
    EXPECT_EQ(dictation.calls, QStringList{"setHotkeys(96,97)"});
    bool renamed = false;
    for (const auto& item : tray->items)
        renamed |= item.title == QStringLiteral("开始 / 停止听写（F5）");
    EXPECT_TRUE(renamed);
}

TEST_F(MenuActions, PasteCopyQuit) {
    delegate().perform(MenuAction::pasteLast);
    delegate().perform(MenuAction::copyRewriteOriginal);
    delegate().perform(MenuAction::quit);
    EXPECT_EQ(dictation.calls, (QStringList{"pasteLastResult", "copyLastRewriteOriginal"}));
    EXPECT_EQ(quits, 1);
}

} // namespace
