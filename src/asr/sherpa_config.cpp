#include "asr/sherpa_config.h"

#include "asr/model_folder.h"
#include "core/text.h"

#include <QDir>
#include <QThread>

#include <algorithm>

#include <cstring>

namespace zelk::SherpaConfig {

namespace {

// File names differ between model families and releases: the catalogue lists them.
struct Files {
    QString dir;
    QList<ModelFile> list;
    QString operator()(const char* use) const { return ModelFolder::pathFor(dir, list, QString::fromLatin1(use)); }
    QString tokens() const {
        const QString path = (*this)("tokens");
        ModelFolder::checkTokens(path);
        return path;
    }
};

} // namespace

ThreadCounts threadCounts(int cores) {
    if (cores >= 6)
        return {2, 4};
    return {1, std::max(1, cores - 1)};
}

ThreadCounts threadCounts() {
    // Counts the CPUs in this process's affinity mask, so a container or
    // taskset limit is respected.
    static const ThreadCounts counts = threadCounts(QThread::idealThreadCount());
    return counts;
}

SherpaOnnxOnlineRecognizerConfig streaming(const QString& modelDir, int32_t threads, CStringArena& arena) {
    const Files files{modelDir, ModelFolder::filesFor(modelDir, OfflineModelKind::Family::transducer)};
    const QString encoder = files("encoder");
    const QString decoder = files("decoder");
    const QString joiner = files("joiner");
    const QString tokens = files.tokens();

    SherpaOnnxOnlineRecognizerConfig c;
    std::memset(&c, 0, sizeof c);
    c.feat_config.sample_rate = 16000;
    c.feat_config.feature_dim = 80;
    c.model_config.transducer.encoder = arena.ptr(encoder);
    c.model_config.transducer.decoder = arena.ptr(decoder);
    c.model_config.transducer.joiner = arena.ptr(joiner);
    c.model_config.tokens = arena.ptr(tokens);
    c.model_config.num_threads = threads;
    c.model_config.provider = arena.ptr(QStringLiteral("cpu"));
    c.decoding_method = arena.ptr(QStringLiteral("greedy_search"));
    c.max_active_paths = 4;
    c.enable_endpoint = 1;
    c.rule1_min_trailing_silence = 2.4f;
    c.rule2_min_trailing_silence = 0.8f;
    c.rule3_min_utterance_length = 20.0f;
    return c;
}

SherpaOnnxOfflineRecognizerConfig offline(const OfflineModelKind& kind, int32_t threads, const QString& hotwords,
                                          CStringArena& arena) {
    SherpaOnnxOfflineRecognizerConfig c;
    std::memset(&c, 0, sizeof c);
    c.model_config.num_threads = threads;
    c.model_config.provider = arena.ptr(QStringLiteral("cpu"));
    c.decoding_method = arena.ptr(QStringLiteral("greedy_search"));

    const Files files{kind.dir, ModelFolder::filesFor(kind.dir, kind.family)};
    auto file = [&](const char* use) { return arena.ptr(files(use)); };
    const auto tokens = [&] { return arena.ptr(files.tokens()); };

    switch (kind.family) {
    case OfflineModelKind::Family::transducer:
        c.model_config.transducer.encoder = file("encoder");
        c.model_config.transducer.decoder = file("decoder");
        c.model_config.transducer.joiner = file("joiner");
        c.model_config.tokens = tokens();
        break;
    case OfflineModelKind::Family::fireRedAED:
        c.model_config.fire_red_asr.encoder = file("encoder");
        c.model_config.fire_red_asr.decoder = file("decoder");
        c.model_config.tokens = tokens();
        break;
    case OfflineModelKind::Family::fireRedCTC:
        c.model_config.fire_red_asr_ctc.model = file("model");
        c.model_config.tokens = tokens();
        break;
    case OfflineModelKind::Family::qwen3: {
        auto& q = c.model_config.qwen3_asr;
        q.conv_frontend = file("conv_frontend");
        q.encoder = file("encoder");
        q.decoder = file("decoder");
        q.tokenizer = file("tokenizer");
        q.max_total_len = 512;
        q.max_new_tokens = 256;
        q.temperature = 1e-6f;
        q.top_p = 0.8f;
        q.seed = 42;
        if (!hotwords.isEmpty())
            q.hotwords = arena.ptr(text::graphemePrefix(hotwords, qwen3HotwordLimit));
        break;
    }
    case OfflineModelKind::Family::paraformer:
        c.model_config.paraformer.model = file("model");
        c.model_config.tokens = tokens();
        break;
    case OfflineModelKind::Family::senseVoice:
        c.model_config.sense_voice.model = file("model");
        c.model_config.sense_voice.language = arena.ptr(QStringLiteral("auto"));
        c.model_config.sense_voice.use_itn = 1; // punctuation and written numbers, like the other final passes
        c.model_config.tokens = tokens();
        break;
    }
    return c;
}

} // namespace zelk::SherpaConfig
