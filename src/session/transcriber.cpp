#include "session/transcriber.h"

#include "asr/two_pass_transcriber.h"

namespace zelk {

TwoPassSessionTranscriber::TwoPassSessionTranscriber(std::unique_ptr<TwoPassTranscriber> engine) : m_engine(std::move(engine)) {}
TwoPassSessionTranscriber::~TwoPassSessionTranscriber() = default;

Task<void> TwoPassSessionTranscriber::load(QString hotwords) { return m_engine->load(std::move(hotwords)); }
Task<void> TwoPassSessionTranscriber::reloadHotwords(QString hotwords) { return m_engine->reloadHotwords(std::move(hotwords)); }
Task<void> TwoPassSessionTranscriber::reloadAfterInstall(QString hotwords) {
    return m_engine->reloadAfterInstall(std::move(hotwords));
}
bool TwoPassSessionTranscriber::isReady() const { return m_engine->isReady(); }
std::optional<QString> TwoPassSessionTranscriber::failureMessage() const { return m_engine->failureMessage(); }
void TwoPassSessionTranscriber::beginSession() { m_engine->beginSession(); }
Task<std::optional<SherpaStreamingASR::Partial>> TwoPassSessionTranscriber::feed(std::vector<float> samples) {
    return m_engine->feed(std::move(samples));
}
Task<QString> TwoPassSessionTranscriber::finishStreaming() { return m_engine->finishStreaming(); }
Task<QString> TwoPassSessionTranscriber::finalTranscript(QString draft) { return m_engine->finalTranscript(std::move(draft)); }
double TwoPassSessionTranscriber::sessionDuration() const { return m_engine->sessionDuration(); }
void TwoPassSessionTranscriber::endSession() { m_engine->endSession(); }

} // namespace zelk
