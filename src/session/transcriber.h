#pragma once

#include "asr/sherpa_streaming_asr.h"
#include "core/task.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelk {

class TwoPassTranscriber;

// The recogniser as the dictation controller uses it (the two-pass transcriber
// in the product, a scripted one in tests). Main thread only; await each feed()
// before the next.
class Transcriber {
public:
    virtual ~Transcriber() = default;

    virtual Task<void> load(QString hotwords) = 0;
    virtual Task<void> reloadHotwords(QString hotwords) = 0;
    virtual Task<void> reloadAfterInstall(QString hotwords) = 0;
    virtual bool isReady() const = 0;
    virtual std::optional<QString> failureMessage() const = 0;

    virtual void beginSession() = 0;
    virtual Task<std::optional<SherpaStreamingASR::Partial>> feed(std::vector<float> samples) = 0;
    virtual Task<QString> finishStreaming() = 0;
    virtual Task<QString> finalTranscript(QString draft) = 0;
    virtual double sessionDuration() const = 0;
    virtual void endSession() = 0;
};

// The product's transcriber.
class TwoPassSessionTranscriber final : public Transcriber {
public:
    explicit TwoPassSessionTranscriber(std::unique_ptr<TwoPassTranscriber> engine);
    ~TwoPassSessionTranscriber() override;

    TwoPassTranscriber& engine() { return *m_engine; }

    Task<void> load(QString hotwords) override;
    Task<void> reloadHotwords(QString hotwords) override;
    Task<void> reloadAfterInstall(QString hotwords) override;
    bool isReady() const override;
    std::optional<QString> failureMessage() const override;
    void beginSession() override;
    Task<std::optional<SherpaStreamingASR::Partial>> feed(std::vector<float> samples) override;
    Task<QString> finishStreaming() override;
    Task<QString> finalTranscript(QString draft) override;
    double sessionDuration() const override;
    void endSession() override;

private:
    std::unique_ptr<TwoPassTranscriber> m_engine;
};

} // namespace zelk
