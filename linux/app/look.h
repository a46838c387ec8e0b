#pragma once

#include <QString>

#include "core/settings/look_palette.h"

namespace korvan {

// The skinned look as a Qt style sheet over Fusion, made from a palette.
QString skinStyleSheet(const LookPalette& palette);

// Applies the skin, or the plain Fusion style of "经典", to the whole
// program.
void applyLook(bool skinOn);

}  // namespace korvan
