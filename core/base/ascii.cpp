/*
 * Implements the byte-wise ASCII helpers (lowering, trimming, port and hex parsing, and escaping
 * for logs and XML), each walking the text once and building a new string; trimBlanks only narrows
 * the view. The GBK forms step over a lead byte and its partner together, so a second byte that
 * looks like ASCII is never changed or escaped.
 */
#include "core/base/ascii.h"

#include "core/base/gbk.h"

namespace korvan {

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string gbkAsciiLower(std::string_view gbkText) {
    std::string out(gbkText);
    for (size_t i = 0; i < out.size(); ++i) {
        if (isGbkLeadByte(static_cast<unsigned char>(out[i]))) {
            // A lead byte and its partner are skipped together: in "\x81\x41" the 0x41 would
            // otherwise become 0x61 and change the character.
            ++i;
            continue;
        }
        out[i] = asciiLower(out[i]);
    }
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<uint16_t> parsePort(std::string_view text) {
    // Refusing more than five digits before the loop keeps value at most 99999, so the unsigned
    // sum cannot overflow; "00080" still passes and gives 80.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The entity for a byte that XML text may not hold as itself, or null.
const char* xmlEntity(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<std::string> decodeHex(std::string_view pairs) {
    // An odd count is refused up front, so pairs[i + 1] below is always in range.
    if (pairs.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(pairs.size() / 2);
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const int high = hexDigit(pairs[i]), low = hexDigit(pairs[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// c >> 4 picks the high nibble and c & 15 the low one: 0x1B gives '1' and 'b'.
std::string hexEscape(unsigned char c) { return {'\\', 'x', kLowerHex[c >> 4], kLowerHex[c & 15]}; }

std::string escapeAsciiControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (isAsciiControl(static_cast<unsigned char>(c)))
            out += hexEscape(static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

std::string xmlEscapeUtf8(std::string_view utf8Text) {
    std::string out;
    out.reserve(utf8Text.size());
    for (char c : utf8Text) {
        // Filtering the apostrophe before the lookup lets xmlEntity be shared with the GBK form,
        // which escapes all five characters.
        const char* entity = c == '\'' ? nullptr : xmlEntity(c);
        if (entity)
            out += entity;
        else
            out += c;
    }
    return out;
}

std::string xmlEscapeGbk(std::string_view gbkText) {
    std::string out;
    out.reserve(gbkText.size());
    for (size_t i = 0; i < gbkText.size(); ++i) {
        const char c = gbkText[i];
        if (isGbkLeadByte(static_cast<unsigned char>(c))) {
            out += c;
            // A lead byte at the end gets a blank as its partner instead of reading past the text;
            // ++i consumes the partner so it is never looked up as an entity.
            out += i + 1 < gbkText.size() ? gbkText[++i] : ' ';
        } else if (const char* entity = xmlEntity(c)) {
            out += entity;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace korvan
