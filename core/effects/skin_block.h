#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The skin block: the look the skin library paints with, carried in the
// executable and read by the Windows skin library and the Linux front end.
// Its byte layout is described in core/effects/skin/README.md.
//
// This header and skin_block.cpp are also compiled into the skin library,
// which has no C runtime: no allocation, no exceptions, nothing but
// <cstdint>-level code.

namespace korvan {

// The block's full length, and its first bytes.
inline constexpr std::size_t kSkinBlockLength = 7122;
inline constexpr unsigned char kSkinMagic[5] = {'.', 'S', 'H', 'E', 0};
inline constexpr unsigned char kSkinFormatVersion = 1;

struct SkinColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // The Win32 COLORREF of this colour (0x00BBGGRR).
    constexpr std::uint32_t colorRef() const {
        return static_cast<std::uint32_t>(red) | static_cast<std::uint32_t>(green) << 8 |
               static_cast<std::uint32_t>(blue) << 16;
    }
    friend constexpr bool operator==(const SkinColour&, const SkinColour&) = default;
};

// Everything a skin says. Every field must be present in a block; a block
// missing one is refused as a whole rather than half applied.
struct SkinPalette {
    // Window and dialog backgrounds and the text drawn straight on them
    // (labels, check boxes).
    SkinColour windowBackground;
    SkinColour windowText;
    SkinColour disabledText;
    // Group boxes: frame line and caption.
    SkinColour groupFrame;
    SkinColour groupText;
    // Push buttons in their three states, their border and text; the
    // default button's border.
    SkinColour buttonFace;
    SkinColour buttonHover;
    SkinColour buttonPressed;
    SkinColour buttonBorder;
    SkinColour buttonDefaultBorder;
    SkinColour buttonText;
    // Edit boxes.
    SkinColour editBackground;
    SkinColour editBorder;
    SkinColour editText;
    // The list view's column header and grid lines.
    SkinColour headerBackground;
    SkinColour headerText;
    SkinColour headerDivider;
    SkinColour gridLine;

    // Metrics, in pixels.
    int borderWidth = 1;    // frame lines of buttons, edits and group boxes
    int buttonRadius = 0;   // corner rounding of push buttons; 0 is square
    int captionIndent = 8;  // where a group box caption starts
    int headerPadding = 6;  // left padding of a column header's text

    // The font of the text the skin draws itself (button, group and header
    // captions). The face is UTF-8, zero-terminated.
    int fontPoints = 9;
    int fontWeight = 400;
    char fontFace[64] = {};
};

// Reads a skin block. Gives nothing when the magic or the version is
// wrong, a record runs past the block, a value has the wrong width or lies
// outside its range, a key appears twice, or a field is missing. Unknown
// keys are skipped, so that a newer block still reads in an older program
// as long as every field it knows is there.
std::optional<SkinPalette> parseSkinBlock(const unsigned char* data, std::size_t size);

}  // namespace korvan
