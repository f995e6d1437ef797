#include "polish/polish_source.h"

#include "core/settings.h"
#include "core/text.h"
#include "core/texts/polish.h"
#include "polish/cloud_polish_service.h"
#include "polish/local_polish_engine.h"

namespace zelk {

namespace {

bool cloudUsable(std::optional<bool> given, const CloudPolishService& cloud) {
    return given ? *given : cloud.servingPlan().has_value();
}

QString routeName(PolishRoute route) {
    return uiText(route == PolishRoute::official ? txt::polish::sourceCloud : txt::polish::sourceLocal);
}

} // namespace

QString PolishSource::displayLabel(const QString& stored) {
    const QString t = text::trimmedWhitespaceAndNewlines(stored);
    if (t.isEmpty() || t == original)
        return t;
    if (t.startsWith(local))
        return local;
    if (t.startsWith(endpoint))
        return endpoint;
    return cloud;
}

QString PolishSource::endpointLabel(const QString& model) {
    const QString name = text::trimmedWhitespaceAndNewlines(model);
    return name.isEmpty() ? endpoint : endpoint + QStringLiteral("（") + name + QStringLiteral("）");
}

QList<PolishRoute> PolishSource::currentRoutes(PolishMode mode, std::optional<bool> officialUsable,
                                               const CloudPolishService& cloudService, const LocalPolishEngine& engine) {
    if (Settings::skipPolish())
        return {};
    QList<PolishRoute> routes;
    if (cloudUsable(officialUsable, cloudService))
        routes.append(PolishRoute::official);
    if (mode == PolishMode::clean && Settings::localPolish() && engine.isReady())
        routes.append(PolishRoute::local);
    return routes;
}

bool PolishSource::currentLocalModeUnsupported(PolishMode mode, std::optional<bool> officialUsable,
                                               const CloudPolishService& cloudService) {
    return Settings::localPolish() && !Settings::skipPolish() && !cloudUsable(officialUsable, cloudService) &&
           mode != PolishMode::raw && mode != PolishMode::clean && mode != PolishMode::ask;
}

QString PolishSource::priorityLabel(const QList<PolishRoute>& routes, bool localUnsupported) {
    if (routes.isEmpty())
        return uiText(localUnsupported ? txt::polish::localCleanOnly : txt::polish::sourceOriginal);
    return uiText(
        txt::polish::priority{.fallback = routes.size() > 1 ? routeName(routes[1]) : uiText(txt::polish::sourceOriginal),
                              .first = routeName(routes[0])});
}

} // namespace zelk
