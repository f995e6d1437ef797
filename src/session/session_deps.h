#pragma once

#include "core/clock.h"

#include <memory>

// The bundles a dictation controller is built from, filled by name:
//     DictationController::Deps{.view = {.state = state, .capsule = capsule, .sounds = sounds}, …}
namespace zelk {

class AppState;
class Capsule;
class CloudPolishService;
class EndpointPolishService;
class HistoryStore;
class HotkeyMonitor;
class LocalPolishEngine;
class Microphone;
class MicrophonePermission;
class NotesStore;
class PersonalDictionary;
class RewritePanel;
class SystemSounds;
class Transcriber;
class WordSuggestionStore;
struct DesktopServices;

// What the user sees and hears of a session.
struct SessionView {
    AppState& state;
    Capsule& capsule;
    SystemSounds& sounds;
};

// Where sessions leave their results and what they learn from.
struct SessionStores {
    PersonalDictionary& dictionary;
    WordSuggestionStore& suggestions;
    HistoryStore& history;
    NotesStore& notes;
};

// The desktop, the clock and the polish engines.
struct SessionServices {
    const DesktopServices& desktop;
    Clock& clock;
    MicrophonePermission& microphonePermission;
    CloudPolishService& cloud;
    LocalPolishEngine& localPolish;
    // The user's own endpoint; none: the shared one.
    EndpointPolishService* endpoint = nullptr;
};

// The devices the controller owns: the keys are released and the microphone
// closed when it goes.
struct SessionDevices {
    std::unique_ptr<HotkeyMonitor> hotkey;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<Transcriber> transcriber;
    std::unique_ptr<RewritePanel> rewritePanel;
};

} // namespace zelk
