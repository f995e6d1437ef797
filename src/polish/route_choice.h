#pragma once

#include "core/ui_text.h"

#include <QString>

#include <optional>

namespace zelk {

// Which route the user chose to polish with. `cloud` is the default: the maker's
// cloud service, with the local engine as its fallback for clean speech.
enum class ChosenRoute { cloud, endpoint, local, off };

namespace PolishRouteChoice {

inline const QString key = QStringLiteral("polishRoute");

QString rawValue(ChosenRoute route);
std::optional<ChosenRoute> fromRaw(const QString& raw);

// The stored choice; `cloud` when none (or an unknown one) is stored. A chosen
// endpoint that is not set up counts as `cloud`.
ChosenRoute chosen();
void choose(ChosenRoute route);

// The route that polishes now, as Settings and the tray name it: verbatim
// output is `off`; the cloud when signed in and switched on, else the local
// engine when switched on, else `off`.
ChosenRoute effective(bool cloudSignedIn);

// "Zelk cloud", "My endpoint", "Local", "Off".
QString label(ChosenRoute route, UiLanguage language = currentUiLanguage());

} // namespace PolishRouteChoice
} // namespace zelk
