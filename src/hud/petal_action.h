#pragma once

// Texts and icons of the capsule fan's petals; the raw values live in
// core/vocabulary.h (the capsuleSlots setting stores them).

#include "core/vocabulary.h"

#include <QString>

#include <optional>

namespace zelk {

// The long name (settings panel pickers); a mode petal uses its mode's label.
QString label(PetalAction action);
// The text under the petal's icon in the fan.
QString shortLabel(PetalAction action);
// The symbol name of the petal's icon (see hud/icons.h).
QString iconName(PetalAction action);
// The mode a petal selects; none for the panel petals (modes, tone, settings).
std::optional<PolishMode> selectedMode(PetalAction action);

} // namespace zelk
