#include "core/store/text_cipher.h"

#include <utility>

namespace korvan::TextCipher {
namespace {

using Box = std::array<uint8_t, 256>;

// Key schedule. Unlike RC4 the running index becomes t + 1 after each
// exchange, so every sum after the first carries one more.
Box prepare(std::string_view key) {
    Box s;
    Box k{};
    const size_t length = key.size() < 256 ? key.size() : 256;
    for (size_t i = 0; i < 256; ++i) {
        s[i] = static_cast<uint8_t>(i);
        if (length != 0) k[i] = static_cast<uint8_t>(key[i % length]);
    }
    unsigned c = 0;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned t = (c + s[i] + k[i]) % 256;
        std::swap(s[i], s[t]);
        c = t + 1;
    }
    return s;
}

// Value of each hex digit, either case; every other byte is -2: a foreign
// character still counts as a digit, spoiling its pair.
constexpr std::array<int, 256> kHexValue = [] {
    std::array<int, 256> table{};
    for (int& v : table) v = -2;
    for (int d = 0; d < 10; ++d) table['0' + d] = d;
    for (int d = 0; d < 6; ++d) table['A' + d] = table['a' + d] = 10 + d;
    return table;
}();

int hexValue(char ch) { return kHexValue[static_cast<unsigned char>(ch)]; }

// The two digits of every byte value, upper case.
constexpr auto kDigits = [] {
    std::array<std::array<char, 2>, 256> table{};
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int v = 0; v < 256; ++v) table[v] = {kHex[v >> 4], kHex[v & 15]};
    return table;
}();

void encipherTo(std::string_view plain, Keystream& stream, char* o) {
    for (char ch : plain) {
        const auto& digits = kDigits[static_cast<uint8_t>(ch) ^ stream.next()];
        o[0] = digits[0];
        o[1] = digits[1];
        o[2] = ',';
        o += 3;
    }
}

}  // namespace

Keystream::Keystream(std::string_view key) : s(prepare(key)) {}

std::string encipher(std::string_view plain, std::string_view key) {
    std::string out(plain.size() * 3, ',');
    Keystream stream(key);
    encipherTo(plain, stream, out.data());
    return out;
}

std::string_view Encipherer::next(std::string_view plain) {
    if (out.size() < plain.size() * 3) out.resize(plain.size() * 3);
    encipherTo(plain, stream, out.data());
    return std::string_view(out).substr(0, plain.size() * 3);
}

void Decipherer::next(std::string_view cipher, std::string& out) {
    // A piece at a time through a small buffer that stays in the cache:
    // room for the most a piece can give (a byte for every two characters)
    // is made there rather than at the end of `out`.
    static constexpr size_t kPiece = 64 * 1024;
    if (room.size() < kPiece / 2 + 1) room.resize(kPiece / 2 + 1);
    while (!stopped && !cipher.empty()) {
        const std::string_view piece = cipher.substr(0, kPiece);
        cipher.remove_prefix(piece.size());
        out.append(room.data(), decipherPiece(piece, room.data()));
    }
}

size_t Decipherer::decipherPiece(std::string_view cipher, char* first) {
    char* o = first;
    const char* p = cipher.data();
    const char* const end = p + cipher.size();
    auto emit = [&] {
        const auto plain =
            static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFF) ^ stream.next();
        value = 0;
        digits = 0;
        if (plain == 0) return false;
        *o++ = static_cast<char>(plain);
        return true;
    };
    while (p < end) {
        // Stored texts are "XX," over and over: such a pair is taken in one
        // step. Anything else (commas elsewhere, a lone digit, a pair split
        // between pieces) goes a character at a time.
        if (digits == 0 && end - p >= 2 && p[0] != ',' && p[1] != ',' && p[0] != '\0' &&
            p[1] != '\0') {
            value = hexValue(p[0]) * 16 + hexValue(p[1]);
            p += 2;
            if (p < end && *p == ',') ++p;
        } else {
            const char ch = *p++;
            if (ch == ',') continue;
            if (ch == '\0') {
                // The cipher text ends here: a digit before it stands alone.
                if (digits == 1) emit();
                digits = 0;
                stopped = true;
                break;
            }
            value = value * 16 + hexValue(ch);
            if (++digits < 2) continue;
        }
        if (!emit()) {
            stopped = true;
            break;
        }
    }
    return static_cast<size_t>(o - first);
}

void Decipherer::finish(std::string& out) {
    if (stopped) return;
    stopped = true;
    if (digits == 1) {
        const auto plain =
            static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFF) ^ stream.next();
        if (plain != 0) out += static_cast<char>(plain);
    }
    digits = 0;
}

std::string decipher(std::string_view cipher, std::string_view key) {
    std::string out;
    Decipherer decipherer(key);
    decipherer.next(cipher, out);
    decipherer.finish(out);
    return out;
}

}  // namespace korvan::TextCipher
