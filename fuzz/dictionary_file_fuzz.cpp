// links: zelk_language
#include "file_fuzz_support.h"
#include "language/personal_dictionary.h"

// Any bytes as dictionary.json: loading and using the terms stay safe.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzedFile file("dictionary.json");
    zelk::PersonalDictionary dictionary(file.write(data, size));
    dictionary.load();
    (void)dictionary.replacements();
    (void)dictionary.preferredSpellings();
    (void)dictionary.hotwordText();
    (void)zelk::PersonalDictionary::corrections(QStringLiteral("帮我把 zelk 的 GitHub 文档发一下"), dictionary.terms(), false);
    return 0;
}
