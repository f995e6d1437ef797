// links: zelk_asr
#include "asr/model_check.h"
#include "file_fuzz_support.h"

#include <QJsonValue>

// Any bytes as ~/.cache/zelk/model-checks.json: reading the remembered passes
// answers some or none, never more than the file holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzedFile file("model-checks.json");
    const QJsonObject verdicts = zelk::ModelCheck::readVerdicts(file.write(data, size));
    for (auto it = verdicts.begin(); it != verdicts.end(); ++it)
        (void)it.value().toBool();
    return 0;
}
