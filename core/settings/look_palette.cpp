/*
 * Returns the one Win8 palette, a constexpr static, so every caller gets a reference to the same
 * object with no construction at run time.
 */
#include "core/settings/look_palette.h"

namespace korvan {

const LookPalette& Win8Palette() {
    static constexpr LookPalette palette{
        .window = 0xF4F1EF,
        .text = 0x303030,
        .frame = 0xC8BEB4,
        .field = 0xFFFFFF,
        .accent = 0xD77800,
        .accentText = 0xFFFFFF,
        .accentHover = 0xF0961E,
        .accentPressed = 0x9A5600,
        .disabledText = 0x9C9C9C,
    };
    return palette;
}

}  // namespace korvan
