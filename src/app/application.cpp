#include "app/application.h"

#include "app/app_delegate.h"
#include "app/autostart.h"
#include "app/binding_notice.h"
#include "app/caption_demo.h"
#include "app/control_service.h"
#include "app/local_polish_setup.h"
#include "app/session_desktop.h"
#include "app/single_instance.h"
#include "app/tray_icon.h"
#include "asr/asr_model_downloader.h"
#include "asr/audio_capture.h"
#include "asr/mic_devices.h"
#include "asr/two_pass_transcriber.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/private_data.h"
#include "core/settings.h"
#include "hud/capsule_panel.h"
#include "hud/rewrite_panel_window.h"
#include "language/personal_dictionary.h"
#include "language/pinyin.h"
#include "language/word_suggestion_store.h"
#include "mainwindow/main_router.h"
#include "mainwindow/window_process.h"
#include "platform/linux/desktop_sounds.h"
#include "platform/linux/linux_memory_pressure.h"
#include "platform/linux/linux_system_info.h"
#include "platform/linux/pulse_audio_input.h"
#include "platform/linux/x11_overlay_windows.h"
#include "polish/cloud_polish_service.h"
#include "polish/endpoint_polish_service.h"
#include "polish/local_polish_engine.h"
#include "session/app_state.h"
#include "session/dictation_controller.h"
#include "session/microphone.h"
#include "session/microphone_permission.h"
#include "session/transcriber.h"
#include "storage/history_store.h"
#include "storage/notes_store.h"
#include "system/desktop_services.h"
#include "system/hotkey_monitor.h"
#include "update/manual_update_check.h"
#include "update/update_checker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QThreadPool>

#include <cstdio>
#include <memory>

namespace zelk {

namespace {

std::optional<QString> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

// The main window, in a process of its own while it is open; its router belongs to the application.
class MainWindowPart final : public MainWindowPort {
public:
    MainWindowPart(MainDeps deps, MainRouter& router) : m_window(std::move(deps)), m_router(router) {}
    void show(const std::optional<QString>& page) override { m_window.show(page ? mainPageFromRaw(*page) : std::nullopt); }
    void requestOnboarding() override { m_router.requestOnboarding(); }

private:
    MainWindowProcess m_window;
    MainRouter& m_router;
};

class DemoPart final : public DemoPort {
public:
    DemoPart(AppState& state, Clock& clock) : m_demo(state, clock) {}
    void run(std::function<void()> onShow, std::function<void()> onFinish) override {
        m_demo.run(std::move(onShow), std::move(onFinish));
    }
    void cancel() override { m_demo.task().cancel(); }
    bool isRunning() const override { return m_demo.isRunning(); }

private:
    CaptionDemo m_demo;
};

// Everything the running application owns, created in dependency order and
// destroyed in reverse, so quitting stops the controller (and with it capture,
// helpers and key grabs) before the services it uses go away.
struct Composition {
    Clock& clock = Clock::shared();
    SessionDesktop desktop;
    DesktopServices services{desktop.accessibility(), desktop.workspace(), desktop.clipboard(), desktop.keys(), clock};

    AppState state;
    PersonalDictionary dictionary;
    WordSuggestionStore suggestions;
    HistoryStore history{HistoryStore::defaultPath(), clock};
    NotesStore notes{NotesStore::defaultPath(), clock};
    MainRouter router;
    ASRModelDownloader downloader;
    LinuxSystemInfo systemInfo;
    LinuxMemoryPressure memoryPressure{clock};
    LocalPolishEngine localEngine{localPolishEnvironment(systemInfo, memoryPressure, clock)};

    DesktopSounds sounds;
    GrantedMicrophonePermission microphonePermission;
    X11OverlayWindows overlays;
    CapsulePanel capsule{state, overlays, clock};
    std::unique_ptr<DictationController> dictation;
    std::unique_ptr<DemoPort> demo;
    std::unique_ptr<MainWindowPort> mainWindow;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ControlService> control;

    Composition() {
        DesktopServices::setShared(&services);
        dictionary.load();
        downloader.removeLeftovers();
    }
    ~Composition() {
        control.reset();
        delegate.reset();
        mainWindow.reset();
        demo.reset();
        dictation.reset();
        DesktopServices::setShared(nullptr);
    }

    DictationController& dictationPart() {
        if (!dictation) {
            dictation = std::make_unique<DictationController>(DictationController::Deps{
                .view = {.state = state, .capsule = capsule, .sounds = sounds},
                .stores = {.dictionary = dictionary, .suggestions = suggestions, .history = history, .notes = notes},
                .services = {.desktop = services,
                             .clock = clock,
                             .microphonePermission = microphonePermission,
                             .cloud = CloudPolishService::shared(),
                             .localPolish = localEngine,
                             .endpoint = &EndpointPolishService::shared()},
                .devices = {.hotkey = std::make_unique<HotkeyMonitor>(desktop.makeHotkeySource()),
                            .microphone = std::make_unique<CaptureMicrophone>(
                                std::make_unique<AudioCapture>(std::make_shared<PulseAudioInput>(), clock)),
                            .transcriber = std::make_unique<TwoPassSessionTranscriber>(std::make_unique<TwoPassTranscriber>()),
                            .rewritePanel = std::make_unique<RewritePanelWindow>(overlays, clock)},
                .modelsMissing = [this] { return !downloader.missing().isEmpty(); },
            });
        }
        return *dictation;
    }
    DemoPort& demoPart() {
        if (!demo)
            demo = std::make_unique<DemoPart>(state, clock);
        return *demo;
    }
    MainWindowPort& mainWindowPart() {
        if (!mainWindow) {
            MainDeps deps;
            deps.state = &state;
            deps.history = &history;
            deps.notes = &notes;
            deps.dictionary = &dictionary;
            deps.suggestions = &suggestions;
            deps.router = &router;
            deps.actions = delegate->mainActions();
            deps.services.clock = &clock;
            deps.services.clipboard = &desktop.clipboard();
            deps.services.system = &systemInfo;
            deps.services.cloud = &CloudPolishService::shared();
            deps.services.endpoint = &EndpointPolishService::shared();
            deps.services.localEngine = &localEngine;
            deps.services.asrDownloader = &downloader;
            deps.services.listMicrophones = [] {
                PulseAudioInput input;
                return MicDevices::inputDevices(input);
            };
            deps.services.checkForUpdates = [] { ManualUpdateCheck::run(); };
            deps.services.hasCompositor = [this] { return overlays.compositing(); };
            deps.services.appVersion = UpdateChecker::currentVersion();
            deps.services.startsAtLogin = [] { return Autostart::isEnabled(); };
            deps.services.setStartAtLogin = [](bool on) {
                return Autostart::setEnabled(on, QCoreApplication::applicationFilePath());
            };
            mainWindow = std::make_unique<MainWindowPart>(std::move(deps), router);
        }
        return *mainWindow;
    }

    AppDelegate::Parts parts() {
        return AppDelegate::Parts{
            clock,
            state,
            UpdateChecker::shared(),
            [] { return std::make_unique<TrayIcon>(); },
            [this]() -> DictationCommands& { return dictationPart(); },
            [this]() -> MainWindowPort& { return mainWindowPart(); },
            [this]() -> Capsule& { return capsule; },
            [this]() -> DemoPort& { return demoPart(); },
            [this](bool prompt) { return desktop.accessibility().isTrusted(prompt); },
            [this] { return !downloader.missing().isEmpty(); },
            [this](std::function<void()> action) { downloader.onInstalled = std::move(action); },
            [](std::function<void()> handler) { SingleInstance::listenForRelaunch(std::move(handler)); },
            [](const QUrl& url) { QDesktopServices::openUrl(url); },
            [] { ManualUpdateCheck::run(); },
            [] { QCoreApplication::quit(); },
            environmentValue,
            [] { return CloudPolishService::shared().status().has_value(); },
            [this] { return localEngine.isSupported(); },
        };
    }
};

} // namespace

int runApplication(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        std::fputs("zelk: no graphical session to show the tray in (DISPLAY is not set); see `zelk --help`.\n", stderr);
        return 1;
    }
    preferXWaylandWindows();
    Log::installMessageFormat();
    {
        // The check needs only the session bus: a second launch gives way
        // without paying for the display and accessibility set-up.
        QCoreApplication probe(argc, argv);
        if (SingleInstance::handOffIfAlreadyRunning())
            return 0;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelk"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.zelk.Zelk"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/zelk/icons/zelk.svg")));
    QApplication::setQuitOnLastWindowClosed(false);

    // ICU's transliterator takes a moment to build; the first Chinese transcript
    // should not pay for it on the main thread.
    QThreadPool::globalInstance()->start([] { Pinyin::prepare(); });

    // Before the stores open: they find their folders private and no leftovers.
    privateData::tidy();
    auto composition = std::make_unique<Composition>();
    composition->delegate = std::make_unique<AppDelegate>(composition->parts());
    AppDelegate* delegate = composition->delegate.get();
    composition->control = std::make_unique<ControlService>(ControlService::Handlers{
        [delegate] { delegate->startDictation(); },
        [delegate] { delegate->askRewrite(); },
        [delegate] { delegate->cancelDictation(); },
        [delegate](const QString& page) {
            delegate->showMainWindow(page.isEmpty() ? std::nullopt : std::optional<QString>(page));
        },
    });
    if (!composition->control->registerOnSessionBus())
        qCInfo(Log::app()).noquote() << QStringLiteral("D-Bus 控制接口不可用");
    // The tray's polish route item offers the cloud once it knows the account.
    QObject::connect(&CloudPolishService::shared(), &CloudPolishService::statusChanged, delegate,
                     [delegate] { delegate->rebuildMenu(); });
    delegate->applicationDidFinishLaunching();
    showBindingNoticeOnce(composition->desktop.facts(), composition->desktop.routes());

    const int code = app.exec();
    composition.reset();
    return code;
}

} // namespace zelk
