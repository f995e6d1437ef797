#pragma once

#include "app/status_menu.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// What the application delegate asks of the main window, the caption demo and
// the tray (the dictation controller and the capsule it reaches through their
// session interfaces). Tests pass recording fakes.
namespace zelk {

class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    // A page raw value ("overview", "history", …), or none for the current page.
    virtual void show(const std::optional<QString>& page) = 0;
    // The first-run guide opens when this count grows.
    virtual void requestOnboarding() = 0;
};

class DemoPort {
public:
    virtual ~DemoPort() = default;
    virtual void run(std::function<void()> onShow, std::function<void()> onFinish) = 0;
    virtual void cancel() = 0;
    // The demo is what the capsule shows, not a session.
    virtual bool isRunning() const = 0;
};

class TrayPort {
public:
    virtual ~TrayPort() = default;
    enum class Look { idle, recording, refining };
    virtual void setItems(const QList<MenuItem>& items) = 0;
    virtual void setLook(Look look) = 0;
    virtual void show() = 0;
    std::function<void(MenuAction action, const QVariant& data)> onTriggered;
    std::function<void()> onActivated;
};

} // namespace zelk
