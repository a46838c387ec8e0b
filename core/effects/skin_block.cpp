/*
 * Reads a skin block into a SkinPalette. It checks an 8-byte header: the five magic bytes, the
 * version in byte 5, and the record length in bytes 6 and 7. It then walks records of a type byte,
 * key length, value length, key and value. Known keys write straight into the palette through the
 * member pointers in the key tables. A flag per field refuses repeats, and a final pass refuses a
 * block that left any field unset.
 */
#include "core/effects/skin_block.h"

namespace korvan {
namespace {

enum RecordType : unsigned char { kColour = 1, kInteger = 2, kText = 3 };

struct ColourKey {
    const char* name;
    SkinColour SkinPalette::*field;
};

// The order of this table fixes the slots of `seen`: colour i takes slot i.
constexpr ColourKey kColourKeys[] = {
    {"window.background", &SkinPalette::windowBackground},
    {"window.text", &SkinPalette::windowText},
    {"window.disabled-text", &SkinPalette::disabledText},
    {"group.frame", &SkinPalette::groupFrame},
    {"group.text", &SkinPalette::groupText},
    {"button.face", &SkinPalette::buttonFace},
    {"button.hover", &SkinPalette::buttonHover},
    {"button.pressed", &SkinPalette::buttonPressed},
    {"button.border", &SkinPalette::buttonBorder},
    {"button.default-border", &SkinPalette::buttonDefaultBorder},
    {"button.text", &SkinPalette::buttonText},
    {"edit.background", &SkinPalette::editBackground},
    {"edit.border", &SkinPalette::editBorder},
    {"edit.text", &SkinPalette::editText},
    {"header.background", &SkinPalette::headerBackground},
    {"header.text", &SkinPalette::headerText},
    {"header.divider", &SkinPalette::headerDivider},
    {"grid.line", &SkinPalette::gridLine},
};

struct IntegerKey {
    const char* name;
    int SkinPalette::*field;
    int low;
    int high;
};

// Low and high are inclusive, and a value outside them refuses the whole block rather than being
// clamped.
constexpr IntegerKey kIntegerKeys[] = {
    {"metric.border-width", &SkinPalette::borderWidth, 0, 8},
    {"metric.button-radius", &SkinPalette::buttonRadius, 0, 32},
    {"metric.caption-indent", &SkinPalette::captionIndent, 0, 64},
    {"metric.header-padding", &SkinPalette::headerPadding, 0, 64},
    {"font.points", &SkinPalette::fontPoints, 6, 72},
    {"font.weight", &SkinPalette::fontWeight, 100, 900},
};

constexpr const char* kFaceKey = "font.face";

constexpr std::size_t kColourCount = sizeof kColourKeys / sizeof kColourKeys[0];
constexpr std::size_t kIntegerCount = sizeof kIntegerKeys / sizeof kIntegerKeys[0];
// The extra slot, the last one, is the font face.
constexpr std::size_t kFieldCount = kColourCount + kIntegerCount + 1;

// The key is counted and not zero-terminated, so the whole name must match with nothing left over.
// Key "font" against "font.face" passes four bytes, but name[4] is '.', not 0, so the result is
// false.
bool sameKey(const unsigned char* key, std::size_t length, const char* name) {
    std::size_t i = 0;
    for (; i < length; ++i) {
        if (name[i] == 0 || static_cast<unsigned char>(name[i]) != key[i]) return false;
    }
    return name[i] == 0;
}

}  // namespace

std::optional<SkinPalette> parseSkinBlock(const unsigned char* data, std::size_t size) {
    constexpr std::size_t kHeader = 8;
    if (!data || size < kHeader) return std::nullopt;
    for (std::size_t i = 0; i < sizeof kSkinMagic; ++i) {
        if (data[i] != kSkinMagic[i]) return std::nullopt;
    }
    if (data[5] != kSkinFormatVersion) return std::nullopt;
    // Little-endian: bytes 0x10 0x02 give 0x0210, 528 bytes of records. Bytes after the records
    // are never read.
    const std::size_t recordBytes = data[6] | static_cast<std::size_t>(data[7]) << 8;
    // Safe to subtract because size is at least kHeader here.
    if (recordBytes > size - kHeader) return std::nullopt;

    SkinPalette palette;
    // Which fields were seen: colours first, then integers, then the face.
    bool seen[kFieldCount] = {};
    const unsigned char* at = data + kHeader;
    const unsigned char* end = at + recordBytes;
    while (at != end) {
        if (end - at < 3) return std::nullopt;
        const unsigned char type = at[0];
        const std::size_t keyLength = at[1];
        const std::size_t valueLength = at[2];
        at += 3;
        // Each length is one byte, so the sum is at most 510 and cannot overflow.
        if (static_cast<std::size_t>(end - at) < keyLength + valueLength) return std::nullopt;
        const unsigned char* key = at;
        const unsigned char* value = at + keyLength;
        at += keyLength + valueLength;

        // Staying at kFieldCount marks a record this code does not know.
        std::size_t slot = kFieldCount;
        if (type == kColour) {
            for (std::size_t i = 0; i < kColourCount; ++i) {
                if (!sameKey(key, keyLength, kColourKeys[i].name)) continue;
                // A known key with the wrong width fails the block instead of being skipped.
                if (valueLength != 3) return std::nullopt;
                palette.*kColourKeys[i].field = SkinColour{value[0], value[1], value[2]};
                slot = i;
            }
        } else if (type == kInteger) {
            for (std::size_t i = 0; i < kIntegerCount; ++i) {
                if (!sameKey(key, keyLength, kIntegerKeys[i].name)) continue;
                if (valueLength != 2) return std::nullopt;
                // A signed 16-bit value: 0xFF 0xFF reads as -1, which every integer key's low
                // bound refuses.
                const int number = static_cast<std::int16_t>(value[0] | value[1] << 8);
                if (number < kIntegerKeys[i].low || number > kIntegerKeys[i].high)
                    return std::nullopt;
                palette.*kIntegerKeys[i].field = number;
                slot = kColourCount + i;
            }
        } else if (type == kText && sameKey(key, keyLength, kFaceKey)) {
            // Room for the terminating zero; an empty face or one with a zero
            // inside would name no font.
            if (valueLength == 0 || valueLength >= sizeof palette.fontFace) return std::nullopt;
            for (std::size_t i = 0; i < valueLength; ++i) {
                if (value[i] == 0) return std::nullopt;
                palette.fontFace[i] = static_cast<char>(value[i]);
            }
            palette.fontFace[valueLength] = 0;
            slot = kFieldCount - 1;
        }
        if (slot == kFieldCount) continue;  // a key this program does not know
        // Refusing a repeat keeps a later record from quietly overriding an earlier one.
        if (seen[slot]) return std::nullopt;
        seen[slot] = true;
    }
    // Unknown keys were skipped above, but every known field must still have appeared.
    for (bool present : seen) {
        if (!present) return std::nullopt;
    }
    return palette;
}

}  // namespace korvan
