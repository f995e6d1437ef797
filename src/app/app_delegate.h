#pragma once

#include "app/app_ports.h"
#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"
#include "mainwindow/main_deps.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelk {

class AppState;
class Capsule;
class DictationCommands;
class UpdateChecker;

// Connects the shared objects at launch and answers the tray menu. The parts
// come from the composition root (or from a test): the tray at launch, the
// controller, capsule, demo and main window on first use. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Parts {
        Clock& clock;
        AppState& state;
        UpdateChecker& updates;
        std::function<std::unique_ptr<TrayPort>()> makeTray;
        std::function<DictationCommands&()> dictation;
        std::function<MainWindowPort&()> mainWindow;
        std::function<Capsule&()> capsule;
        std::function<DemoPort&()> demo;
        // Whether we are a trusted accessibility client; `prompt` asks the desktop to turn it on.
        std::function<bool(bool prompt)> accessibilityTrusted;
        std::function<bool()> modelsMissing;
        // Installs the action run after a model download finished.
        std::function<void(std::function<void()>)> setModelsInstalledHook;
        std::function<void(std::function<void()>)> listenForRelaunch;
        std::function<void(const QUrl&)> openUrl;
        std::function<void()> manualUpdateCheck;
        std::function<void()> quit;
        // The launch environment: ZELK_SHOW_MAIN, ZELK_DEMO.
        std::function<std::optional<QString>(const char* name)> environment;
        // For the polish route item: whether the cloud knows this account, and
        // whether the local engine can run here.
        std::function<bool()> cloudSignedIn;
        std::function<bool()> localPolishSupported;
    };

    static constexpr Duration hotkeyPromptDelay = std::chrono::milliseconds(1200);
    static constexpr double hotkeyErrorSeconds = 8;
    static constexpr Duration firstRunDelay = std::chrono::milliseconds(800);
    static constexpr Duration showMainDelay = std::chrono::milliseconds(300);
    static constexpr Duration demoDelay = std::chrono::milliseconds(500);

    explicit AppDelegate(Parts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void rebuildMenu();
    QList<MenuItem> buildMenu() const;
    void perform(MenuAction action, const QVariant& data = {});
    TrayPort* tray() const { return m_tray.get(); }

    // The handlers the main window is given; each does nothing once the delegate is gone.
    MainActions mainActions();

    // Handlers the main window (and the D-Bus interface) are given.
    void startDictation();
    void askRewrite();
    void cancelDictation();
    void runDemo();
    // Hides the capsule; a recording is finished first, so its words are still delivered.
    void hideCapsule();
    void hotkeyChanged();
    void showMainWindow(const std::optional<QString>& page = std::nullopt);

private:
    void after(Duration delay, std::function<void(AppDelegate&)> step);
    MenuFacts menuFacts() const;
    void updateTrayLook();

    Parts m_parts;
    std::unique_ptr<TrayPort> m_tray;
    bool m_menuRebuildPending = false;
    QList<TaskHandle> m_delayed;
    Lifetime m_lifetime;
};

} // namespace zelk
