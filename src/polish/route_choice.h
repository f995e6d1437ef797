#pragma once

#include "core/ui_text.h"

#include <QList>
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
// engine when switched on (and able to run here), else `off`.
ChosenRoute effective(bool cloudSignedIn, bool localSupported = true);

// What the user picks in Settings or the tray: the route is chosen and the
// switches that would keep it from polishing (verbatim output, the cloud's own
// switch) are turned back on, so the pick is what the next dictation uses.
void select(ChosenRoute route);

// A route as a menu offers it; unavailable ones are shown but cannot be picked.
struct Offer {
    ChosenRoute route;
    bool available = false;
    bool operator==(const Offer&) const = default;
};
// The four routes: the cloud when signed in, the endpoint when set up, the
// local engine when it runs here and is switched on, off always.
QList<Offer> offers(bool cloudSignedIn, bool localSupported);

// "Zelk cloud", "My endpoint", "Local", "Off".
QString label(ChosenRoute route, UiLanguage language = currentUiLanguage());

} // namespace PolishRouteChoice
} // namespace zelk
