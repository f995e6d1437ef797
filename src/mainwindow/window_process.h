#pragma once

#include "core/regular_file.h"
#include "mainwindow/main_deps.h"
#include "mainwindow/main_page.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelk {

class WebBridge;

// The main window, run in a process of its own so that the browser engine and
// its memory leave with the window: the tray never loads it. This side starts
// the process, keeps the page's WebBridge (the stores and the running
// application's state stay here) and relays between them over the session
// bus. Only the process it started may attach; anyone else's calls are refused.
// Main thread only.
class MainWindowProcess : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "cn.zelk.mac.MainWindowHost")

public:
    struct Launch {
        QString program;       // `zelk`
        QStringList arguments; // added after `__main-window --host NAME`
    };

    // `launch` empty: this program with no extra arguments.
    explicit MainWindowProcess(MainDeps deps, std::optional<Launch> launch = std::nullopt, QObject* parent = nullptr);
    ~MainWindowProcess() override;

    // The longest message the page may post: nothing it sends is stored larger
    // than a settings file may be read back.
    static constexpr qsizetype maxPostChars = fileCap::settings;

    // Opens the window on `page` (or the current page), or brings it forward.
    void show(std::optional<MainPage> page = std::nullopt);
    // Asks the window to close; it ends its process.
    void close();
    bool isOpen() const { return m_process != nullptr; }
    // The window's process, while it runs.
    QProcess* process() const { return m_process; }
    // The page's bridge while a window is attached.
    WebBridge* bridge() const { return m_bridge.get(); }

public Q_SLOTS:
    // Called by the window's process over the bus.
    Q_SCRIPTABLE bool Attach();
    Q_SCRIPTABLE void Post(const QString& message);
    Q_SCRIPTABLE void Activated();
    Q_SCRIPTABLE void Closed();

Q_SIGNALS:
    // The window attached: its page is loading.
    void attached();
    // The window's process ended (closed, crashed or could not start).
    void closed();

private:
    class RemotePage;
    bool fromWindow();
    void send(const char* member, const QVariantList& arguments = {});
    void applyDark();
    void onFinished();

    MainDeps m_deps;
    Launch m_launch;
    QDBusConnection m_bus;
    bool m_registered = false;
    QPointer<QProcess> m_process;
    QString m_window; // the attached process's unique bus name
    QElapsedTimer m_opening;
    std::unique_ptr<RemotePage> m_page;
    std::unique_ptr<WebBridge> m_bridge;
};

} // namespace zelk
