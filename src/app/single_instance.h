#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelk::SingleInstance {

// The wake-up signal between two launches: member showMainWindow of interface
// cn.zelk.mac on the session bus.
inline constexpr const char* showMainNotification = "cn.zelk.mac.showMainWindow";

// What the hand-off needs from the system; a lock file by default.
struct Platform {
    // Claims the right to run, atomically: nothing when this process now holds
    // it (for the rest of its life), else the pid of the copy that does (0 when
    // the system does not tell).
    std::function<std::optional<qint32>()> claim;
    // Runs the event loop (or sleeps) for about this long.
    std::function<void(std::chrono::milliseconds)> wait;
    std::function<std::chrono::milliseconds()> elapsed; // monotonic, since any origin
    std::function<void()> postShowMain;
};

// The running copy holds a lock on this file for its whole life; the system
// drops the lock when the process ends, however it ends. In the per-user
// runtime folder ($XDG_RUNTIME_DIR), else in the cache folder.
QString lockFile();

Platform lockFilePlatform();

inline constexpr std::chrono::milliseconds quitGrace{1500};
inline constexpr std::chrono::milliseconds quitPollSlice{100};

// True when another copy runs and was woken: this process must exit with
// status 0. A copy that is just quitting gets `quitGrace` to let go. Copies
// started together cannot all keep running: exactly one gets the claim.
bool handOffIfAlreadyRunning(const Platform& platform = lockFilePlatform());

// Runs `handler` on the main thread at every wake-up signal from a newer launch.
void listenForRelaunch(std::function<void()> handler);

} // namespace zelk::SingleInstance
