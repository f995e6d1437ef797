#include "session/microphone.h"

#include "asr/audio_capture.h"

namespace zelk {

CaptureMicrophone::CaptureMicrophone(std::unique_ptr<AudioCapture> capture) : m_capture(std::move(capture)) {}
CaptureMicrophone::~CaptureMicrophone() = default;

Task<void> CaptureMicrophone::start(ChunkHandler onChunk, double timeoutSeconds) {
    Task<AudioStreamFormat> starting = m_capture->start(std::move(onChunk), timeoutSeconds);
    co_await std::move(starting);
}

void CaptureMicrophone::stop() { m_capture->stop(); }

void CaptureMicrophone::setOnConfigurationChange(std::function<void()> handler) {
    m_capture->onConfigurationChange = std::move(handler);
}

} // namespace zelk
