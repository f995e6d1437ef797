#include "polish/route_choice.h"

#include "core/settings.h"
#include "core/texts/route.h"
#include "polish/endpoint_config.h"

namespace zelk {

QString PolishRouteChoice::rawValue(ChosenRoute route) {
    switch (route) {
    case ChosenRoute::cloud: return QStringLiteral("cloud");
    case ChosenRoute::endpoint: return QStringLiteral("endpoint");
    case ChosenRoute::local: return QStringLiteral("local");
    case ChosenRoute::off: return QStringLiteral("off");
    }
    return {};
}

std::optional<ChosenRoute> PolishRouteChoice::fromRaw(const QString& raw) {
    for (ChosenRoute r : {ChosenRoute::cloud, ChosenRoute::endpoint, ChosenRoute::local, ChosenRoute::off})
        if (rawValue(r) == raw)
            return r;
    return std::nullopt;
}

ChosenRoute PolishRouteChoice::chosen() {
    const auto stored = Settings::defaults().string(key);
    const ChosenRoute route = stored ? fromRaw(*stored).value_or(ChosenRoute::cloud) : ChosenRoute::cloud;
    if (route == ChosenRoute::endpoint && !PolishEndpoint::load())
        return ChosenRoute::cloud;
    return route;
}

void PolishRouteChoice::choose(ChosenRoute route) { Settings::defaults().setValue(key, rawValue(route)); }

void PolishRouteChoice::select(ChosenRoute route) {
    PreferenceStore& prefs = Settings::defaults();
    if (route != ChosenRoute::off)
        prefs.setValue(Settings::Key::skipPolish, false);
    if (route == ChosenRoute::cloud)
        prefs.setValue(Settings::Key::cloudPolishUserDisabled, false);
    choose(route);
}

QList<PolishRouteChoice::Offer> PolishRouteChoice::offers(bool cloudSignedIn, bool localSupported) {
    return {{ChosenRoute::cloud, cloudSignedIn},
            {ChosenRoute::endpoint, PolishEndpoint::load().has_value()},
            {ChosenRoute::local, localSupported && Settings::localPolish()},
            {ChosenRoute::off, true}};
}

ChosenRoute PolishRouteChoice::effective(bool cloudSignedIn, bool localSupported) {
    const bool localOn = localSupported && Settings::localPolish();
    if (Settings::skipPolish())
        return ChosenRoute::off;
    switch (chosen()) {
    case ChosenRoute::endpoint: return ChosenRoute::endpoint;
    case ChosenRoute::off: return ChosenRoute::off;
    case ChosenRoute::local: return localOn ? ChosenRoute::local : ChosenRoute::off;
    case ChosenRoute::cloud: break;
    }
    if (cloudSignedIn && !Settings::cloudPolishUserDisabled())
        return ChosenRoute::cloud;
    return localOn ? ChosenRoute::local : ChosenRoute::off;
}

QString PolishRouteChoice::label(ChosenRoute route, UiLanguage language) {
    switch (route) {
    case ChosenRoute::cloud: return uiText(txt::route::cloud, language);
    case ChosenRoute::endpoint: return uiText(txt::route::endpoint, language);
    case ChosenRoute::local: return uiText(txt::route::local, language);
    case ChosenRoute::off: return uiText(txt::route::off, language);
    }
    return {};
}

} // namespace zelk
