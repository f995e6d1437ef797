// links: zelk_language
#include "core/clock.h"
#include "file_fuzz_support.h"
#include "language/word_suggestion_store.h"

// Any bytes as word_suggestions.json: loading, applying the trial rules and
// saving again stay safe.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzedFile file("word_suggestions.json");
    static zelk::VirtualClock clock;
    zelk::WordSuggestionStore store(file.write(data, size), &clock);
    (void)store.applyTrial(QStringLiteral("今天的会议在三楼开，记得带上 zelk 的方案"));
    for (const auto& item : store.pending())
        (void)store.take(item.entry);
    store.save();
    return 0;
}
