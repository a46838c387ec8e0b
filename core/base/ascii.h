#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// Small text helpers that look at ASCII bytes only: they serve GBK and
// UTF-8 text alike wherever the bytes they look at cannot be part of a
// multi-byte character, and say so where they can. Pure, thread-safe.

// 'A'..'Z' lowered; every other byte as it is.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every byte 'A'..'Z' lowered. For ASCII and UTF-8 text only: in GBK the
// second byte of a double-byte character may be such a byte, and
// gbkAsciiLower is the form for GBK.
std::string asciiLower(std::string_view text);

// The ASCII letters of GBK text lowered: a byte that starts a double-byte
// character (isGbkLeadByte) and the byte after it are kept as they are.
std::string gbkAsciiLower(std::string_view gbkText);

// Same length and the same bytes once 'A'..'Z' are lowered, byte by byte.
// For matching against a name that is ASCII (a GBK second byte that is a
// capital letter then never meets a lower-case one of the name).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Blanks (space, TAB, CR, LF) cut from both ends. None of these bytes is
// ever part of a GBK or UTF-8 multi-byte character.
std::string_view trimBlanks(std::string_view text);

// The port a decimal text names: one to five digits "0".."9", valued 1 to
// 65535; nullopt for anything else (signs, blanks, other bases, "").
std::optional<uint16_t> parsePort(std::string_view text);

// The bytes of hexadecimal pairs, high digit first, either case ("0aFF"
// gives "\x0A\xFF"). nullopt for an odd length or a byte that is not a hex
// digit; "" for "".
std::optional<std::string> decodeHex(std::string_view pairs);

// The C0 controls and DEL, which a terminal or a list row may obey.
constexpr bool isAsciiControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// "\x" and the byte's two lower-case hex digits: "\x1b".
std::string hexEscape(unsigned char c);

// The text with each isAsciiControl byte written as hexEscape; every other
// byte as it is. GBK second bytes are 0x40 and up and UTF-8 ones 0x80 and
// up, so no part of a character is touched.
std::string escapeAsciiControls(std::string_view text);

// XML character data and double-quoted attribute values: "&", "<", ">"
// and '"' as entities. UTF-8 (or ASCII) text; "'" is kept as it is.
std::string xmlEscapeUtf8(std::string_view utf8Text);

// The same for GBK text, and "'" as "&apos;" too. Each double-byte
// character is copied whole, whatever its second byte (0x40..0xFE, "<"
// and ">" included). A lead byte at the very end would take the "<" of a
// closing tag as its second byte: a blank takes that place, which a reader
// that drops blanks at the ends of a text drops again.
std::string xmlEscapeGbk(std::string_view gbkText);

}  // namespace korvan
