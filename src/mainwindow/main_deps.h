#pragma once

#include "asr/mic_devices.h"

#include <QList>
#include <QString>

#include <functional>

namespace zelk {

class AppState;
class ASRModelDownloader;
class Clipboard;
class Clock;
class CloudPolishService;
class EndpointPolishService;
class HistoryStore;
class LocalPolishEngine;
class MainRouter;
class NotesStore;
class PersonalDictionary;
class SystemInfo;
class WordSuggestionStore;

// What the page may ask the application to do. The application supplies every
// handler; the main window calls them on the main thread.
struct MainActions {
    std::function<void()> startDictation;
    std::function<void()> runDemo;
    std::function<void()> dictionaryChanged;
    std::function<void()> promptAccessibility;
    std::function<bool()> hasAccessibility;
    std::function<void()> hotkeyChanged;
    std::function<void()> askRewrite;
    std::function<void(const QString& entry)> acceptSuggestion;
};

// The long-lived services the settings page shows and drives. They outlive the
// main window; none of them is created here.
struct MainServices {
    Clock* clock = nullptr;
    Clipboard* clipboard = nullptr;
    SystemInfo* system = nullptr;
    CloudPolishService* cloud = nullptr;
    // The user's own endpoint: its form, check and the servers found on loopback.
    EndpointPolishService* endpoint = nullptr;
    LocalPolishEngine* localEngine = nullptr;
    ASRModelDownloader* asrDownloader = nullptr;
    // Lists the microphones; blocks on the sound server, so it runs off the main thread.
    std::function<QList<MicDevices::Device>()> listMicrophones;
    // The manual update check; the checker itself ignores a second start while one runs.
    std::function<void()> checkForUpdates;
    QString appVersion;
    // Whether a compositing manager runs (translucent windows); opaque glass otherwise.
    std::function<bool()> hasCompositor;
    // "Start at login": whether it is on, and switching it (false when that
    // failed). Unset where the application cannot offer it.
    std::function<bool()> startsAtLogin;
    std::function<bool(bool on)> setStartAtLogin;
};

// Everything the main window and its page work on, owned by the application.
struct MainDeps {
    AppState* state = nullptr;
    HistoryStore* history = nullptr;
    NotesStore* notes = nullptr;
    PersonalDictionary* dictionary = nullptr;
    WordSuggestionStore* suggestions = nullptr;
    MainRouter* router = nullptr;
    MainActions actions;
    MainServices services;
};

} // namespace zelk
