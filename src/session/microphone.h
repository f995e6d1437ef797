#pragma once

#include "core/task.h"

#include <functional>
#include <memory>
#include <vector>

namespace zelk {

class AudioCapture;

// Microphone capture as the dictation controller uses it (audio capture in the
// product, a scripted one in tests). Main thread only, except the chunk handler.
class Microphone {
public:
    // Called on the audio thread with 16 kHz mono samples and their level; must not block.
    using ChunkHandler = std::function<void(std::vector<float> samples, float level)>;

    virtual ~Microphone() = default;
    // Resolves once the microphone delivers; throws CaptureError or AudioInputError.
    virtual Task<void> start(ChunkHandler onChunk, double timeoutSeconds) = 0;
    virtual void stop() = 0;
    // Called on the main thread when a running capture should be restarted.
    virtual void setOnConfigurationChange(std::function<void()> handler) = 0;
};

class CaptureMicrophone final : public Microphone {
public:
    explicit CaptureMicrophone(std::unique_ptr<AudioCapture> capture);
    ~CaptureMicrophone() override;

    Task<void> start(ChunkHandler onChunk, double timeoutSeconds) override;
    void stop() override;
    void setOnConfigurationChange(std::function<void()> handler) override;

private:
    std::unique_ptr<AudioCapture> m_capture;
};

} // namespace zelk
