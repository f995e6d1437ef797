#pragma once

#include "asr/cstring_arena.h"
#include "asr/offline_model_kind.h"
#include "asr/sherpa_c_api.h"

#include <QString>

// The recogniser configurations, filled from a model directory. Strings point
// into `arena`. Throws ASRError::modelNotFound when a model file is missing.
namespace zelk::SherpaConfig {

// Qwen3 takes at most this many characters of hotword text.
inline constexpr int qwen3HotwordLimit = 160;

// onnxruntime threads of the two recognisers. Both run at once while the user
// speaks (the final pass decodes finished segments in the background), and an
// idle onnxruntime worker spins rather than sleeps: with more threads than
// cores the pools mostly spin against each other and the live caption falls
// behind. So 2 + 4 only where there are at least 6 cores; below that the
// streaming recogniser keeps one thread and the final pass gets the rest.
struct ThreadCounts {
    int32_t streaming;
    int32_t offline;
    bool operator==(const ThreadCounts&) const = default;
};
ThreadCounts threadCounts(int cores);
// For the cores this process may run on.
ThreadCounts threadCounts();

SherpaOnnxOnlineRecognizerConfig streaming(const QString& modelDir, int32_t threads, CStringArena& arena);
SherpaOnnxOfflineRecognizerConfig offline(const OfflineModelKind& kind, int32_t threads, const QString& hotwords,
                                          CStringArena& arena);

} // namespace zelk::SherpaConfig
