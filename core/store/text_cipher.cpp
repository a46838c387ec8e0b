#include "core/store/text_cipher.h"

#include <array>
#include <cstdint>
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

// Keystream. i walks the odd values 1, 3, ..., 255 only, and from the
// second byte on j advances by S[i] + 1 rather than S[i].
class Keystream {
public:
    explicit Keystream(std::string_view key) : s(prepare(key)) {}

    uint8_t next() {
        a = (a + 1) % 256 + 1;
        unsigned i = a - 1;
        b = (b + s[i]) % 256 + 1;
        unsigned j = b - 1;
        std::swap(s[i], s[j]);
        return s[(s[i] + s[j]) % 256];
    }

private:
    Box s;
    unsigned a = 0;
    unsigned b = 0;
};

// Value of each hex digit, either case; every other byte is -2: a foreign
// character still counts as a digit, spoiling its pair.
constexpr std::array<int, 256> kHexValue = [] {
    std::array<int, 256> table{};
    for (int& v : table) v = -2;
    for (int d = 0; d < 10; ++d) table['0' + d] = d;
    for (int d = 0; d < 6; ++d) table['A' + d] = table['a' + d] = 10 + d;
    return table;
}();

}  // namespace

std::string encipher(std::string_view plain, std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(plain.size() * 3, '\0');
    char* o = out.data();
    Keystream stream(key);
    for (char ch : plain) {
        uint8_t v = static_cast<uint8_t>(ch) ^ stream.next();
        o[0] = kHex[v >> 4];
        o[1] = kHex[v & 15];
        o[2] = ',';
        o += 3;
    }
    return out;
}

std::string decipher(std::string_view cipher, std::string_view key) {
    // One pass: commas skipped, digits paired as they come. A stored text
    // has three characters a byte; one without commas needs more room, and
    // gets it when it comes to that.
    std::string out(cipher.size() / 3 + 16, '\0');
    char* o = out.data();
    char* end = out.data() + out.size();
    Keystream stream(key);
    int value = 0;
    int digits = 0;
    auto emit = [&] {
        uint8_t plain = static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFF) ^ stream.next();
        if (plain == 0) return false;
        if (o == end) {
            size_t used = out.size();
            out.resize(cipher.size() / 2 + 1);  // every pair gives one byte at most
            o = out.data() + used;
            end = out.data() + out.size();
        }
        *o++ = static_cast<char>(plain);
        return true;
    };
    bool ended = false;
    for (char ch : cipher) {
        if (ch == ',') continue;
        value = value * 16 + kHexValue[static_cast<unsigned char>(ch)];
        if (++digits < 2) continue;
        if (!emit()) {
            ended = true;
            break;
        }
        value = 0;
        digits = 0;
    }
    if (!ended && digits == 1) emit();
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

}  // namespace korvan::TextCipher
