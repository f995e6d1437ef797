#pragma once

#include "session/microphone_permission.h"

#include <coroutine>
#include <utility>

namespace zelk::test {

// Answers `granted` and counts the requests; with `hold` the answer waits for answer().
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    bool granted = true;
    bool hold = false;
    int requests = 0;

    Task<bool> request() override {
        ++requests;
        if (hold) {
            Pending pending{this};
            co_await pending;
        }
        co_return granted;
    }
    void answer() {
        hold = false;
        if (auto h = std::exchange(m_waiter, nullptr))
            h.resume();
    }

private:
    struct Pending {
        FakeMicrophonePermission* owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { owner->m_waiter = h; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> m_waiter;
};

} // namespace zelk::test
