#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace zelk::SingleInstance {

// The wake-up signal between two launches: member showMainWindow of interface
// cn.zelk.mac on the session bus.
inline constexpr const char* showMainNotification = "cn.zelk.mac.showMainWindow";

struct Instance {
    qint32 pid = 0;
    std::optional<QDateTime> launchedAt; // absent when the system does not tell
    bool terminated = false;
    bool operator==(const Instance&) const = default;
};

// Older = launched earlier; equal dates go to the lower pid; an unknown date is
// the earliest of all.
bool isOlder(const Instance& a, const Instance& b);

// The running copy this process must give way to, if any.
std::optional<Instance> instanceToYieldTo(const Instance& me, const QList<Instance>& others);

// What the hand-off needs from the system; the session bus by default.
struct Platform {
    std::function<Instance()> me;
    // Every copy in this user session, this process included.
    std::function<QList<Instance>()> running;
    std::function<bool(qint32 pid)> isTerminated;
    // Runs the event loop (or sleeps) for about this long.
    std::function<void(std::chrono::milliseconds)> wait;
    std::function<std::chrono::milliseconds()> elapsed; // monotonic, since any origin
    std::function<void()> postShowMain;
};

Platform sessionBusPlatform();

inline constexpr std::chrono::milliseconds quitGrace{1500};
inline constexpr std::chrono::milliseconds quitPollSlice{100};

// True when an older copy was woken and this process must exit with status 0.
// Marks this process as a running copy first, so two copies started together
// see each other and the newer one gives way.
bool handOffIfAlreadyRunning(const Platform& platform = sessionBusPlatform());

// Runs `handler` on the main thread at every wake-up signal from a newer launch.
void listenForRelaunch(std::function<void()> handler);

// Launch date of a process from /proc; absent when it cannot be read.
std::optional<QDateTime> processLaunchDate(qint32 pid);

} // namespace zelk::SingleInstance
