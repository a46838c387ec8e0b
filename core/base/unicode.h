#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The one reader and writer of UTF-8 and UTF-16 in the program. The GBK
// codec, the import of host lists and the RDP profile reader all go through
// it, so that every part accepts and refuses exactly the same bytes on
// every platform. Pure functions; any thread.

// The marks that may open a text file.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing
// above U+10FFFF, no sequence cut short. A byte-order mark is an ordinary
// character (U+FEFF) here.
bool isValidUtf8(std::string_view text);

// How many bytes the UTF-8 sequence opened by `lead` claims: 1 for ASCII and
// for a byte that cannot open a sequence, else 2 to 4. It says nothing about
// whether the sequence is valid.
std::size_t utf8SequenceLength(unsigned char lead);

// Appends `c` as UTF-8. `c` must be a Unicode scalar value (at most
// U+10FFFF, not a surrogate).
void appendUtf8(std::string& out, char32_t c);

// Strict conversions between UTF-8 and UTF-16 (native units): nullopt when
// the input is not valid UTF-8 as isValidUtf8 defines it, or holds a lone
// surrogate.
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
std::optional<std::string> utf16ToUtf8(std::u16string_view utf16);

// UTF-16LE as bytes, the form files and protected fields hold, without its
// mark. The strict form returns nullopt for a lone surrogate or an odd byte
// count. The lenient form never fails: a lone surrogate becomes U+FFFD and
// an odd last byte is dropped.
std::optional<std::string> utf16LeToUtf8(std::string_view bytes);
std::string utf16LeToUtf8Lenient(std::string_view bytes);

// The UTF-16LE bytes before the first U+0000 unit, an even number of them:
// an odd last byte is left out.
std::string_view utf16LeUpToZero(std::string_view bytes);

}  // namespace korvan
