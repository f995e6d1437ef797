#pragma once

#include "core/task.h"

namespace zelk {

// Access to the microphone. Outside a sandbox every program may record, so the
// desktop implementation always grants; the controller still asks, so a
// portal-backed answer can slot in.
class MicrophonePermission {
public:
    virtual ~MicrophonePermission() = default;
    virtual Task<bool> request() = 0;
};

class GrantedMicrophonePermission final : public MicrophonePermission {
public:
    Task<bool> request() override { co_return true; }
};

} // namespace zelk
