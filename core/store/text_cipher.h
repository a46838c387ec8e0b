#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvan {

// The stream cipher of Remote.db: an RC4 relative whose key schedule and
// keystream differ from textbook RC4 in three places (see text_cipher.cpp).
// Those differences are the stored format; do not "fix" them.
//
// Pure functions and objects of one owner each, safe on any thread.
namespace TextCipher {

// For every byte of `plain`: two upper-case hex digits and a ",", the final
// comma included. An empty text gives an empty text.
std::string encipher(std::string_view plain, std::string_view key);

// Commas are ignored, digits are read in pairs (a lone last digit alone),
// lower case is accepted, and a foreign character spoils only its pair.
// The result ends before the first zero byte, of the cipher text (where
// a file ends for the reader) or of the plain text. Never fails.
std::string decipher(std::string_view cipher, std::string_view key);

// The keystream both directions share.
class Keystream {
public:
    explicit Keystream(std::string_view key);
    uint8_t next() {
        i = (i + 2) & 255;
        const unsigned x = s[i];
        j = (j + 1 + x) & 255;
        const unsigned y = s[j];
        s[i] = static_cast<uint8_t>(y);
        s[j] = static_cast<uint8_t>(x);
        return s[(x + y) & 255];
    }

private:
    std::array<uint8_t, 256> s;
    // i walks the odd values 1, 3, ..., 255 only, and from the second byte
    // on j advances by S[i] + 1 rather than S[i].
    unsigned i = 255;  // the first byte takes i = 1
    unsigned j = 255;  // and j = S[1]
};

// encipher() a piece at a time: the pieces of cipher text, one after the
// other, are the cipher text of the pieces of plain text, one after the
// other.
class Encipherer {
public:
    explicit Encipherer(std::string_view key) : stream(key) {}
    // The cipher text of the next `plain` bytes; valid until the next call.
    std::string_view next(std::string_view plain);

private:
    Keystream stream;
    std::string out;
};

// decipher() a piece at a time, appending to a text: a pair of digits may
// be split between two pieces.
class Decipherer {
public:
    explicit Decipherer(std::string_view key) : stream(key) {}
    // Appends the plain text of the next piece to `out`. After the first
    // zero byte, in the cipher text or in the plain text, everything is
    // ignored.
    void next(std::string_view cipher, std::string& out);
    // Takes a lone last digit; call once after the last piece.
    void finish(std::string& out);

private:
    // Writes the plain text of `cipher` to `first`; returns how many bytes.
    size_t decipherPiece(std::string_view cipher, char* first);

    Keystream stream;
    int value = 0;
    int digits = 0;
    bool stopped = false;
    std::string room;
};

}  // namespace TextCipher
}  // namespace korvan
