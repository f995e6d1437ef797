#pragma once

#include "asr/model_catalogue.h"

#include <QList>
#include <QString>

// The recognition model catalogue as a user sees it, shared by `zelk models`
// and the settings page: per role, what each model is, whether its folder is
// complete and which one the recognisers use; and the choice of another.
namespace zelk::ModelListing {

struct Listed {
    CatalogueEntry entry;
    bool present = false; // the folder holds every listed file
    bool inUse = false;
};

// The catalogue's models of `role`, in catalogue order.
QList<Listed> list(const ModelCatalogue& catalogue, ModelRole role);
// The archive size, "~" in front of an estimate.
QString sizeText(const CatalogueEntry& entry);

enum class Choice { chosen, unknown, notPresent };
// Uses catalogue model `name` for `role`. Unknown: no model of that name and
// role. With `onlyPresent`, a model still to download is refused.
Choice choose(ModelRole role, const QString& name, bool onlyPresent);

} // namespace zelk::ModelListing
