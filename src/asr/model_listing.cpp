#include "asr/model_listing.h"

#include "asr/asr_model_downloader.h"
#include "asr/model_locator.h"

namespace zelk::ModelListing {

QList<Listed> list(const ModelCatalogue& catalogue, ModelRole role) {
    const auto inUse = ModelLocator::entryInUse(role);
    QList<Listed> out;
    for (const CatalogueEntry& e : catalogue.entries(role))
        out << Listed{e, ASRModelDownloader::isInstalled(RecognitionModel::from(e)), inUse && inUse->name == e.name};
    return out;
}

QString sizeText(const CatalogueEntry& entry) {
    return (entry.bytesExact ? QString() : QStringLiteral("~")) + fileSizeLabel(entry.bytes);
}

Choice choose(ModelRole role, const QString& name, bool onlyPresent) {
    const auto entry = ModelCatalogue::installed().find(name);
    if (!entry || entry->role != role)
        return Choice::unknown;
    if (onlyPresent && !ASRModelDownloader::isInstalled(RecognitionModel::from(*entry)))
        return Choice::notPresent;
    return ModelLocator::choose(role, name) ? Choice::chosen : Choice::unknown;
}

} // namespace zelk::ModelListing
