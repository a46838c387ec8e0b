#pragma once

#include <QString>

#include "core/effects/skin_block.h"

namespace korvan {

// The skinned look as a Qt style sheet over Fusion, painted from a skin
// block's palette, metrics and font.
QString skinStyleSheet(const SkinPalette& palette);

// The style sheet of "Win8": the skin block the program carries, read
// afresh. Empty when the block cannot be read; the program then looks as
// with "经典".
QString carriedSkinStyleSheet();

// Applies the skin, or the plain Fusion style of "经典", to the whole
// program.
void applyLook(bool skinOn);

}  // namespace korvan
