#pragma once

#include <QString>

#include <functional>

namespace zelk {

// What the application (the tray, the main window, the launch steps) asks of
// the dictation controller. The controller is the one implementation; the
// application's tests drive a recording fake.
class DictationCommands {
public:
    virtual ~DictationCommands() = default;

    virtual void start(bool ask) = 0;
    virtual void finish() = 0;
    virtual void cancel() = 0;

    virtual bool startHotkey() = 0;
    // Retries until the keys can be taken, then calls `onMounted`.
    virtual void keepRetryingHotkey(std::function<void()> onMounted) = 0;
    virtual bool hotkeyMounted() const = 0;
    virtual void setHotkeys(int toggleKey, int askKey) = 0;

    virtual void showError(const QString& message, double seconds) = 0;
    virtual void preloadEngines() = 0;
    virtual void asrModelsDidChange() = 0;
    virtual void dictionaryDidChange() = 0;

    virtual void pasteLastResult() = 0;
    // The selection before the most recent rewrite onto the clipboard, with a receipt.
    virtual void copyLastRewriteOriginal() = 0;
    virtual bool hasRewriteOriginal() const = 0;
    virtual void acceptSuggestion(const QString& entry) = 0;

    // Opens the settings page where models are downloaded.
    virtual void setOpenModelSettings(std::function<void()> action) = 0;
    // Called whenever the original of the most recent rewrite changes.
    virtual void setOnRewriteOriginalChanged(std::function<void()> action) = 0;
};

} // namespace zelk
