#include "app/app_delegate.h"

#include "core/log.h"
#include "core/preference_store.h"
#include "core/settings.h"
#include "core/texts/hotkey.h"
#include "core/timer.h"
#include "polish/route_choice.h"
#include "session/app_state.h"
#include "session/capsule.h"
#include "session/dictation_commands.h"
#include "system/hotkey_option.h"
#include "update/manual_update_check.h"
#include "update/update_checker.h"

namespace zelk {

namespace {

const QStringList mainPages{QStringLiteral("overview"), QStringLiteral("history"), QStringLiteral("notes"),
                            QStringLiteral("dictionary"), QStringLiteral("settings")};

// The keys Zelk grabs (the modifiers are only watched): one of them is held by another program.
QString grabbedKeysLabel() {
    QStringList keys;
    for (const qint64 code : {qint64(Settings::toggleKey()), qint64(Settings::askKey())})
        if (!HotkeyOption::isModifier(code))
            keys << HotkeyOption::displayLabel(code);
    if (keys.size() == 2)
        return uiText(txt::hotkey::eitherKey{.first = keys[0], .second = keys[1]});
    return keys.value(0, HotkeyOption::displayLabel(Settings::toggleKey()));
}

} // namespace

AppDelegate::AppDelegate(Parts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts)) {
    connect(&m_parts.state, &AppState::sessionChanged, this, &AppDelegate::updateTrayLook);
}

AppDelegate::~AppDelegate() { m_lifetime.end(); }

void AppDelegate::after(Duration delay, std::function<void(AppDelegate&)> step) {
    m_delayed.append(zelk::after(
        m_parts.clock, delay, [this, step] { step(*this); }, m_lifetime.token()));
}

void AppDelegate::applicationDidFinishLaunching() {
    Settings::migrateCloudModelToAuto(Settings::defaults());

    m_tray = m_parts.makeTray();
    m_tray->onTriggered = [this](MenuAction action, const QVariant& data) { perform(action, data); };
    m_tray->onActivated = [this] { showMainWindow(); };
    rebuildMenu();
    m_tray->show();
    // Titles and marks show settings that the main window changes too (the
    // language, the tone): follow every change, once per turn of the loop.
    connect(
        &Settings::defaults(), &PreferenceStore::changed, this,
        [this] {
            if (m_menuRebuildPending)
                return;
            m_menuRebuildPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_menuRebuildPending = false;
                    rebuildMenu();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    // Handed to parts that may outlive the delegate: each checks it is still there.
    auto alive = [token = m_lifetime.token()] { return !token.isCancelled(); };
    auto rebuild = [this, alive] {
        if (alive())
            rebuildMenu();
    };
    DictationCommands& dictation = m_parts.dictation();
    dictation.setOnRewriteOriginalChanged(rebuild);
    if (m_parts.listenForRelaunch)
        m_parts.listenForRelaunch([this, alive] {
            if (alive())
                showMainWindow();
        });

    if (!dictation.startHotkey()) {
        qCInfo(Log::hotkey()).noquote() << QStringLiteral("热键未挂载：按键可能已被其他程序占用，定时重试");
        after(hotkeyPromptDelay, [rebuild](AppDelegate& d) {
            DictationCommands& controller = d.m_parts.dictation();
            if (controller.hotkeyMounted())
                return;
            d.m_parts.accessibilityTrusted(true);
            controller.showError(uiText(txt::hotkey::taken{.keys = grabbedKeysLabel()}), hotkeyErrorSeconds);
            controller.keepRetryingHotkey(rebuild);
        });
    }

    dictation.preloadEngines();
    if (m_parts.setModelsInstalledHook)
        m_parts.setModelsInstalledHook([this, alive] {
            if (alive())
                m_parts.dictation().asrModelsDidChange();
        });
    dictation.setOpenModelSettings([this, alive] {
        if (alive())
            showMainWindow(QStringLiteral("settings"));
    });

    if (m_parts.modelsMissing()) {
        after(firstRunDelay, [](AppDelegate& d) {
            d.showMainWindow(Settings::onboardingDone() ? QStringLiteral("settings") : QStringLiteral("overview"));
        });
    }

    m_parts.updates.onFound = rebuild;
    m_parts.updates.checkOnLaunch();

    qCInfo(Log::app()).noquote()
        << QStringLiteral("Zelk 启动完成 v%1（构建 %2）").arg(UpdateChecker::currentVersion(), UpdateChecker::currentBuild());

    if (const auto page = m_parts.environment("ZELK_SHOW_MAIN")) {
        const std::optional<QString> target = mainPages.contains(*page) ? std::optional<QString>(*page) : std::nullopt;
        after(showMainDelay, [target](AppDelegate& d) { d.showMainWindow(target); });
    }
    if (m_parts.environment("ZELK_DEMO") == QStringLiteral("1"))
        after(demoDelay, [](AppDelegate& d) { d.runDemo(); });
}

QList<MenuItem> AppDelegate::buildMenu() const { return zelk::buildMenu(menuFacts()); }

MenuFacts AppDelegate::menuFacts() const {
    MenuFacts facts;
    facts.hasAccessibility = m_parts.accessibilityTrusted(false);
    facts.hasRewriteOriginal = m_parts.dictation().hasRewriteOriginal();
    if (const auto& release = m_parts.updates.available())
        facts.availableUpdate = release->displayVersion;
    facts.currentVersion = UpdateChecker::currentVersion();
    facts.cloudSignedIn = m_parts.cloudSignedIn && m_parts.cloudSignedIn();
    facts.localPolishSupported = m_parts.localPolishSupported && m_parts.localPolishSupported();
    return facts;
}

void AppDelegate::rebuildMenu() {
    if (m_tray)
        m_tray->setItems(buildMenu());
}

void AppDelegate::updateTrayLook() {
    if (!m_tray)
        return;
    const SessionState& session = m_parts.state.session();
    m_tray->setLook(session.isRecording()  ? TrayPort::Look::recording
                    : session.isRefining() ? TrayPort::Look::refining
                                           : TrayPort::Look::idle);
}

MainActions AppDelegate::mainActions() {
    const CancellationToken token = m_lifetime.token();
    // Wraps a member call so that it runs only while the delegate lives.
    auto guarded = [this, token](auto call) {
        return [this, token, call](auto&&... args) {
            if (!token.isCancelled())
                call(*this, std::forward<decltype(args)>(args)...);
        };
    };
    MainActions actions;
    actions.startDictation = guarded([](AppDelegate& d) { d.startDictation(); });
    actions.runDemo = guarded([](AppDelegate& d) { d.runDemo(); });
    actions.dictionaryChanged = guarded([](AppDelegate& d) { d.m_parts.dictation().dictionaryDidChange(); });
    actions.promptAccessibility = guarded([](AppDelegate& d) { d.m_parts.accessibilityTrusted(true); });
    actions.hasAccessibility = [this, token] { return !token.isCancelled() && m_parts.accessibilityTrusted(false); };
    actions.hotkeyChanged = guarded([](AppDelegate& d) { d.hotkeyChanged(); });
    actions.askRewrite = guarded([](AppDelegate& d) { d.askRewrite(); });
    actions.acceptSuggestion =
        guarded([](AppDelegate& d, const QString& entry) { d.m_parts.dictation().acceptSuggestion(entry); });
    return actions;
}

void AppDelegate::showMainWindow(const std::optional<QString>& page) { m_parts.mainWindow().show(page); }

void AppDelegate::startDictation() {
    if (m_parts.state.session().isRecording())
        m_parts.dictation().finish();
    else
        m_parts.dictation().start(false);
}

void AppDelegate::askRewrite() {
    if (m_parts.state.session().isRecording())
        m_parts.dictation().finish();
    else
        m_parts.dictation().start(true);
}

void AppDelegate::cancelDictation() { m_parts.dictation().cancel(); }

void AppDelegate::runDemo() {
    // The demo plays through the session state: it would overwrite a running session.
    if (m_parts.state.session().isBusy() && !m_parts.demo().isRunning()) {
        qCInfo(Log::app()) << "会话进行中，不播放演示";
        return;
    }
    const CancellationToken token = m_lifetime.token();
    m_parts.demo().run(
        [this, token] {
            if (!token.isCancelled())
                m_parts.capsule().show();
        },
        [this, token] {
            if (!token.isCancelled())
                m_parts.capsule().hide();
        });
}

void AppDelegate::hideCapsule() {
    DemoPort& demo = m_parts.demo();
    const bool demoShown = demo.isRunning();
    demo.cancel();
    const SessionState& session = m_parts.state.session();
    if (!demoShown && session.isRecording())
        m_parts.dictation().finish();
    else if (demoShown || !session.isRefining())
        m_parts.state.reset();
    // A session still producing its result goes on out of sight and resets the state itself.
    m_parts.capsule().hide();
}

void AppDelegate::hotkeyChanged() {
    m_parts.dictation().setHotkeys(Settings::toggleKey(), Settings::askKey());
    rebuildMenu();
}

void AppDelegate::perform(MenuAction action, const QVariant& data) {
    using A = MenuAction;
    switch (action) {
    case A::showMainWindow: showMainWindow(); break;
    case A::toggleDictation: startDictation(); break;
    case A::pasteLast: m_parts.dictation().pasteLastResult(); break;
    case A::showHistory: showMainWindow(QStringLiteral("history")); break;
    case A::showNotes: showMainWindow(QStringLiteral("notes")); break;
    case A::showDictionary: showMainWindow(QStringLiteral("dictionary")); break;
    case A::showSettings: showMainWindow(QStringLiteral("settings")); break;
    case A::showOnboarding:
        m_parts.mainWindow().requestOnboarding();
        showMainWindow();
        break;
    case A::runDemo: runDemo(); break;
    case A::hideCapsule: hideCapsule(); break;
    case A::selectMode:
        if (const auto mode = polishModeFromRaw(data.toString())) {
            Settings::setMode(*mode);
            rebuildMenu();
        }
        break;
    case A::selectTone: {
        bool ok = false;
        const int raw = data.toInt(&ok);
        if (ok && toneLevelFromRaw(raw)) {
            Settings::defaults().setValue(Settings::Key::toneLevel, raw);
            rebuildMenu();
        }
        break;
    }
    case A::selectTranslateTarget:
        Settings::defaults().setValue(Settings::Key::translateTarget, data.toString());
        rebuildMenu();
        break;
    case A::selectPolishRoute: {
        const auto route = PolishRouteChoice::fromRaw(data.toString());
        const MenuFacts facts = menuFacts();
        // The menu may be older than the facts: only a route that can polish now is taken.
        for (const auto& offer : PolishRouteChoice::offers(facts.cloudSignedIn, facts.localPolishSupported))
            if (offer.available && route == offer.route)
                PolishRouteChoice::select(offer.route);
        rebuildMenu();
        break;
    }
    case A::toggleAutoMode:
        Settings::defaults().setValue(Settings::Key::autoMode, !Settings::autoMode());
        rebuildMenu();
        break;
    case A::toggleSkipPolish:
        Settings::defaults().setValue(Settings::Key::skipPolish, !Settings::skipPolish());
        rebuildMenu();
        break;
    case A::grantAccessibility:
        m_parts.accessibilityTrusted(true);
        if (m_parts.dictation().startHotkey())
            rebuildMenu();
        break;
    case A::copyRewriteOriginal: m_parts.dictation().copyLastRewriteOriginal(); break;
    case A::openUpdatePage:
        if (const auto& release = m_parts.updates.available())
            m_parts.openUrl(release->url);
        break;
    case A::checkForUpdates: m_parts.manualUpdateCheck(); break;
    case A::quit: m_parts.quit(); break;
    }
}

} // namespace zelk
