#include "app/controller_parts.h"

#include "platform/clipboard.h"
#include "session/dictation_controller.h"

namespace zelk {

ControllerDictation::ControllerDictation(std::unique_ptr<DictationController> controller, Clipboard& clipboard)
    : m_controller(std::move(controller)), m_clipboard(clipboard) {}

ControllerDictation::~ControllerDictation() = default;

void ControllerDictation::start(bool ask) { m_controller->start(ask); }
void ControllerDictation::finish() { m_controller->finish(); }
void ControllerDictation::cancel() { m_controller->cancel(); }
bool ControllerDictation::startHotkey() { return m_controller->startHotkey(); }
void ControllerDictation::keepRetryingHotkey(std::function<void()> onMounted) {
    m_controller->keepRetryingHotkey(std::move(onMounted));
}
bool ControllerDictation::hotkeyMounted() const { return m_controller->hotkeyMounted; }

void ControllerDictation::setHotkeys(int toggleKey, int askKey) {
    m_controller->hotkey().setToggleKeyCode(toggleKey);
    m_controller->hotkey().setAskKeyCode(askKey);
}

void ControllerDictation::showError(const QString& message, double seconds) { m_controller->showError(message, seconds); }
void ControllerDictation::preloadEngines() { m_controller->preloadEngines(); }
void ControllerDictation::asrModelsDidChange() { m_controller->asrModelsDidChange(); }
void ControllerDictation::dictionaryDidChange() { m_controller->dictionaryDidChange(); }
void ControllerDictation::pasteLastResult() { m_controller->pasteLastResult(); }

void ControllerDictation::copyLastRewriteOriginal() {
    if (!m_controller->lastRewriteOriginal)
        return;
    m_clipboard.clear();
    m_clipboard.setText(*m_controller->lastRewriteOriginal);
}

bool ControllerDictation::hasRewriteOriginal() const { return m_controller->lastRewriteOriginal.has_value(); }
void ControllerDictation::acceptSuggestion(const QString& entry) { m_controller->acceptSuggestion(entry); }
void ControllerDictation::setOpenModelSettings(std::function<void()> action) {
    m_controller->openModelSettings = std::move(action);
}
void ControllerDictation::setOnRewriteOriginalChanged(std::function<void()> action) {
    m_controller->onRewriteOriginalChanged = std::move(action);
}

} // namespace zelk
