#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"

#include <QString>

#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace zelk {

class AppState;

// Plays a scripted dictation through AppState (growing caption, revisions,
// the three refining stages, the receipt) without microphone, recogniser or
// delivery. Main thread only.
class CaptionDemo {
public:
    static constexpr Duration captionStep = milliseconds(620);
    static constexpr Duration stageStep = milliseconds(700);
    static constexpr Duration finalShown = milliseconds(1400);
    static constexpr Duration receiptShown = milliseconds(1600);

    static const QString& partC();
    static const QString& draft();
    static const QString& finalText();
    // The fifteen (committed, pending) captions, in order.
    static const std::vector<std::pair<QString, QString>>& events();

    explicit CaptionDemo(AppState& state, Clock& clock = Clock::shared());

    // Cancels a running demo and starts a new one; returns at once.
    void run(std::function<void()> onShow, std::function<void()> onFinish);
    // The running demo; cancel it to stop at its next check.
    const TaskHandle& task() const { return m_task; }
    bool isRunning() const { return m_task.isValid() && !m_task.isFinished(); }

private:
    Task<void> play(std::function<void()> onShow, std::function<void()> onFinish, CancellationToken token,
                    CancellationToken owner);

    AppState& m_state;
    Clock& m_clock;
    std::mt19937 m_random{std::random_device{}()};
    TaskHandle m_task;
    Lifetime m_lifetime;
};

} // namespace zelk
