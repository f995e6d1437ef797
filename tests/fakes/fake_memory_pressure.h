#pragma once

#include "platform/memory_pressure.h"

#include <functional>
#include <memory>
#include <vector>

namespace zelk::test {

// Memory pressure on demand: raise() calls every live watch's callback.
class FakeMemoryPressure final : public MemoryPressureSource {
public:
    std::unique_ptr<MemoryPressureWatch> watch(std::function<void()> onPressure) override {
        auto callback = std::make_shared<std::function<void()>>(std::move(onPressure));
        m_callbacks.push_back(callback);
        return std::make_unique<Watch>(callback);
    }

    int liveWatches() const {
        int n = 0;
        for (const auto& c : m_callbacks)
            n += c.expired() ? 0 : 1;
        return n;
    }
    void raise() {
        for (const auto& weak : std::vector(m_callbacks))
            if (auto callback = weak.lock())
                (*callback)();
    }

private:
    struct Watch final : MemoryPressureWatch {
        explicit Watch(std::shared_ptr<std::function<void()>> c) : callback(std::move(c)) {}
        std::shared_ptr<std::function<void()>> callback;
    };
    std::vector<std::weak_ptr<std::function<void()>>> m_callbacks;
};

} // namespace zelk::test
