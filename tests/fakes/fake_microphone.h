#pragma once

#include "asr/audio_capture.h"
#include "session/microphone.h"

#include <deque>
#include <optional>

namespace zelk::test {

// A microphone the test drives: start() succeeds unless a failure is queued in
// `failures` (taken one per start; std::nullopt = success); chunk() delivers a
// block through the installed handler as the audio thread would.
class FakeMicrophone final : public Microphone {
public:
    int starts = 0;
    int stops = 0;
    std::deque<std::optional<CaptureError::Case>> failures;
    bool failAlways = false;
    std::optional<CaptureError::Case> failAlwaysWith = CaptureError::Case::noInputDevice;
    ChunkHandler handler;
    std::function<void()> configurationChanged;

    Task<void> start(ChunkHandler onChunk, double) override {
        ++starts;
        std::optional<CaptureError::Case> failure;
        if (failAlways) {
            failure = failAlwaysWith;
        } else if (!failures.empty()) {
            failure = failures.front();
            failures.pop_front();
        }
        if (failure)
            throw CaptureError(*failure);
        handler = std::move(onChunk);
        co_return;
    }
    void stop() override {
        ++stops;
        handler = nullptr;
    }
    void setOnConfigurationChange(std::function<void()> h) override { configurationChanged = std::move(h); }

    // Answers false when no capture runs.
    bool chunk(float firstSample, float level, std::size_t size = 1600) {
        if (!handler)
            return false;
        std::vector<float> samples(size, 0.f);
        samples.front() = firstSample;
        handler(std::move(samples), level);
        return true;
    }
};

} // namespace zelk::test
