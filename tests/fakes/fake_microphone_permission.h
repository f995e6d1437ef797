#pragma once

#include "session/microphone_permission.h"

namespace zelk::test {

// Answers `granted` and counts the requests.
class FakeMicrophonePermission final : public MicrophonePermission {
public:
    bool granted = true;
    int requests = 0;
    Task<bool> request() override {
        ++requests;
        co_return granted;
    }
};

} // namespace zelk::test
