#pragma once

#include "session/transcriber.h"

#include <QStringList>

#include <coroutine>
#include <functional>

namespace zelk::test {

// A transcriber whose answers the test scripts. It records the calls and the
// fed chunks (by their first sample); `holdFinalPass` keeps finalTranscript()
// waiting until releaseFinalPass().
class FakeTranscriber final : public Transcriber {
public:
    bool ready = true;
    std::optional<QString> failure;
    QStringList calls;
    QList<float> fedFirstSamples;
    QString draft;
    QString finalText;
    double duration = 0;
    bool holdFinalPass = false;
    // Keeps every feed() waiting until releaseFeeds() (a slow streaming decode).
    bool holdFeeds = false;
    // The partial answered for a chunk; none by default.
    std::function<std::optional<SherpaStreamingASR::Partial>(const std::vector<float>&)> onFeed;

    Task<void> load(QString hotwords) override {
        calls << QStringLiteral("load ") + hotwords;
        co_return;
    }
    Task<void> reloadHotwords(QString hotwords) override {
        calls << QStringLiteral("reloadHotwords ") + hotwords;
        co_return;
    }
    Task<void> reloadAfterInstall(QString hotwords) override {
        calls << QStringLiteral("reloadAfterInstall ") + hotwords;
        co_return;
    }
    bool isReady() const override { return ready; }
    std::optional<QString> failureMessage() const override { return failure; }
    void beginSession() override { calls << QStringLiteral("beginSession"); }
    Task<std::optional<SherpaStreamingASR::Partial>> feed(std::vector<float> samples) override {
        fedFirstSamples << (samples.empty() ? -1.f : samples.front());
        if (holdFeeds) {
            Hold hold{this, &m_feedWaiter};
            co_await hold;
        }
        co_return onFeed ? onFeed(samples) : std::nullopt;
    }
    Task<QString> finishStreaming() override {
        calls << QStringLiteral("finishStreaming");
        co_return QString(draft); // a copy: QCoro moves from an lvalue given to co_return
    }
    Task<QString> finalTranscript(QString d) override {
        calls << QStringLiteral("finalTranscript ") + d;
        if (holdFinalPass) {
            Hold hold{this, &m_waiter};
            co_await hold;
        }
        co_return QString(finalText);
    }
    double sessionDuration() const override { return duration; }
    void endSession() override { calls << QStringLiteral("endSession"); }

    bool finalPassWaiting() const { return bool(m_waiter); }
    bool feedWaiting() const { return bool(m_feedWaiter); }
    void releaseFeeds() {
        holdFeeds = false;
        if (auto h = std::exchange(m_feedWaiter, nullptr))
            h.resume();
    }
    void releaseFinalPass() {
        holdFinalPass = false;
        if (auto h = std::exchange(m_waiter, nullptr))
            h.resume();
    }

private:
    struct Hold {
        FakeTranscriber* owner;
        std::coroutine_handle<>* slot;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { *slot = h; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> m_waiter;
    std::coroutine_handle<> m_feedWaiter;
};

} // namespace zelk::test
