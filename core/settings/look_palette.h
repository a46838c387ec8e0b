#pragma once

#include <cstdint>

namespace korvan {

// The colours of the skinned look ("Win8"), as Windows colour values
// (0x00BBGGRR). Both front ends paint the skin from one palette: a flat
// light surface, a blue accent for the menu bar, buttons and the selection,
// and white edit fields.
struct LookPalette {
    std::uint32_t window;         // window and dialog background
    std::uint32_t text;           // labels, group box titles, menu items
    std::uint32_t frame;          // group box and edit field outlines
    std::uint32_t field;          // edit boxes and the host list
    std::uint32_t accent;         // menu bar, buttons, selected rows
    std::uint32_t accentText;     // text on the accent
    std::uint32_t accentHover;    // a button or menu item under the mouse
    std::uint32_t accentPressed;  // a button held down
    std::uint32_t disabledText;   // locked menus and controls
};

// The palette of "Win8".
const LookPalette& Win8Palette();

}  // namespace korvan
