#pragma once

#include "app/app_ports.h"

#include <memory>

namespace zelk {

class DictationController;
class Clipboard;

// The dictation controller as the delegate drives it.
class ControllerDictation final : public DictationPort {
public:
    ControllerDictation(std::unique_ptr<DictationController> controller, Clipboard& clipboard);
    ~ControllerDictation() override;

    DictationController& controller() { return *m_controller; }

    void start(bool ask) override;
    void finish() override;
    void cancel() override;
    bool startHotkey() override;
    void keepRetryingHotkey(std::function<void()> onMounted) override;
    bool hotkeyMounted() const override;
    void setHotkeys(int toggleKey, int askKey) override;
    void showError(const QString& message, double seconds) override;
    void preloadEngines() override;
    void asrModelsDidChange() override;
    void dictionaryDidChange() override;
    void pasteLastResult() override;
    void copyLastRewriteOriginal() override;
    bool hasRewriteOriginal() const override;
    void acceptSuggestion(const QString& entry) override;
    void setOpenModelSettings(std::function<void()> action) override;
    void setOnRewriteOriginalChanged(std::function<void()> action) override;

private:
    std::unique_ptr<DictationController> m_controller;
    Clipboard& m_clipboard;
};

} // namespace zelk
