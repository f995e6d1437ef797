#pragma once

#include "app/status_menu.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// What the application delegate asks of the parts it composes. The real
// adapters wrap the controller, the main window and the caption demo; tests
// pass recording fakes.
namespace zelk {

class DictationPort {
public:
    virtual ~DictationPort() = default;
    virtual void start(bool ask) = 0;
    virtual void finish() = 0;
    virtual void cancel() = 0;
    virtual bool startHotkey() = 0;
    virtual void keepRetryingHotkey(std::function<void()> onMounted) = 0;
    virtual bool hotkeyMounted() const = 0;
    virtual void setHotkeys(int toggleKey, int askKey) = 0;
    virtual void showError(const QString& message, double seconds) = 0;
    virtual void preloadEngines() = 0;
    virtual void asrModelsDidChange() = 0;
    virtual void dictionaryDidChange() = 0;
    virtual void pasteLastResult() = 0;
    virtual void copyLastRewriteOriginal() = 0;
    virtual bool hasRewriteOriginal() const = 0;
    virtual void acceptSuggestion(const QString& entry) = 0;
    virtual void setOpenModelSettings(std::function<void()> action) = 0;
    virtual void setOnRewriteOriginalChanged(std::function<void()> action) = 0;
};

class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    // A page raw value ("overview", "history", …), or none for the current page.
    virtual void show(const std::optional<QString>& page) = 0;
    // The first-run guide opens when this count grows.
    virtual void requestOnboarding() = 0;
};

class CapsulePort {
public:
    virtual ~CapsulePort() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
};

class DemoPort {
public:
    virtual ~DemoPort() = default;
    virtual void run(std::function<void()> onShow, std::function<void()> onFinish) = 0;
    virtual void cancel() = 0;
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
