#include "hud/petal_action.h"

#include "core/texts/petal.h"
#include "core/ui_text.h"
#include "polish/polish_vocabulary.h"

namespace zelk {

QString label(PetalAction action) {
    switch (action) {
    case PetalAction::modes: return uiText(txt::petal::modes);
    case PetalAction::tone: return uiText(txt::petal::tone);
    case PetalAction::settings: return uiText(txt::petal::settings);
    default: break;
    }
    const auto mode = selectedMode(action);
    return mode ? label(*mode) : QString();
}

QString shortLabel(PetalAction action) {
    switch (action) {
    case PetalAction::modes: return uiText(txt::petal::modesShort);
    case PetalAction::tone: return uiText(txt::petal::tone);
    case PetalAction::settings: return uiText(txt::petal::settingsShort);
    case PetalAction::raw: return uiText(txt::petal::rawShort);
    case PetalAction::clean: return uiText(txt::petal::cleanShort);
    case PetalAction::prompt: return QStringLiteral("Prompt");
    case PetalAction::commit: return QStringLiteral("Git");
    case PetalAction::task: return uiText(txt::petal::taskShort);
    case PetalAction::doc: return uiText(txt::petal::docShort);
    case PetalAction::translate: return uiText(txt::petal::translateShort);
    case PetalAction::custom: return uiText(txt::petal::customShort);
    }
    return {};
}

QString iconName(PetalAction action) {
    switch (action) {
    case PetalAction::modes: return QStringLiteral("line.3.horizontal.decrease.circle");
    case PetalAction::tone: return QStringLiteral("quote.bubble");
    case PetalAction::settings: return QStringLiteral("slider.horizontal.3");
    case PetalAction::raw: return QStringLiteral("doc.plaintext");
    case PetalAction::clean: return QStringLiteral("eraser");
    case PetalAction::prompt: return QStringLiteral("curlybraces.square");
    case PetalAction::commit: return QStringLiteral("arrow.triangle.branch");
    case PetalAction::task: return QStringLiteral("checklist");
    case PetalAction::doc: return QStringLiteral("doc.text");
    case PetalAction::translate: return QStringLiteral("globe");
    case PetalAction::custom: return QStringLiteral("wand.and.stars");
    }
    return {};
}

std::optional<PolishMode> selectedMode(PetalAction action) {
    switch (action) {
    case PetalAction::modes:
    case PetalAction::tone:
    case PetalAction::settings: return std::nullopt;
    default: return polishModeFromRaw(rawValue(action));
    }
}

} // namespace zelk
