// links: zelk_asr
#include "asr/model_catalogue.h"

#include <QStringList>

#include <cstdint>

// Any bytes as an extra model catalogue ($ZELK_MODEL_CATALOGUE) or the shipped
// one: every entry is read whole or left out with a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool allowDefaults : {false, true}) {
        QStringList errors;
        const zelk::ModelCatalogue catalogue = zelk::ModelCatalogue::parse(bytes, &errors, allowDefaults);
        for (const zelk::ModelRole role : {zelk::ModelRole::streaming, zelk::ModelRole::finalPass}) {
            (void)catalogue.defaultEntry(role);
            for (const zelk::CatalogueEntry& entry : catalogue.entries(role)) {
                (void)catalogue.find(entry.name);
                (void)entry.file(QStringLiteral("tokens"));
            }
        }
    }
    return 0;
}
