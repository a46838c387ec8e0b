#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/ports/files.h"

namespace korvan {

// What identifies a run of bytes (a file, or the hosts and settings a save
// would write): their number and ContentHasher's 64-bit hash of them. Not
// proof against a forger, but two versions of Remote.db that a writer made
// do not meet by chance. Only ever compared within one run of the program.
struct ContentDigest {
    bool present = false;  // false: there was no file
    unsigned long long size = 0;
    unsigned long long hash = 0;
    bool operator==(const ContentDigest&) const = default;
};

// The hash of ContentDigest, a hash of this program's own (neither a
// standard one nor a cryptographic one). Four 64-bit lanes each take eight
// bytes of every 32-byte step (little-endian on every platform the program
// runs on): the lane is xored with them, multiplied by 0x9E3779B97F4A7C15
// (2^64 over the golden ratio) and xored with itself shifted right by 31.
// The digest starts from the length times that multiplier and folds in the
// four lanes the same way, then the bytes of an unfinished step one at a
// time (xor, multiply), and ends with the same shift. The lanes let their
// multiplications overlap: a byte at a time, hashing cost more than reading
// and deciphering the file. Pieces may be cut anywhere; a step's bytes cut
// by the end of a piece wait for the next one, so the digest depends on the
// bytes alone.
class ContentHasher {
public:
    void add(std::string_view piece);
    ContentDigest digest() const;

private:
    static constexpr std::size_t kStep = 32;
    void mix(const char* step);

    std::array<std::uint64_t, 4> lanes = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                                          0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    std::array<char, kStep> pending{};
    std::size_t held = 0;
    unsigned long long size = 0;
};

// Hands the pieces on, and digests them, while they stay within `mostBytes`
// in all. The piece that would pass it is not handed on, nor is anything
// after it, and full() tells the writer to stop: what it has written is to
// be dropped, so that the old file stays.
class LimitedSink final : public ByteSink {
public:
    LimitedSink(ByteSink& sink, long long mostBytes);
    void write(std::string_view piece) override;
    bool full() const { return over; }
    // What has been handed on.
    ContentDigest digest() const { return hasher.digest(); }
    // The error of a file that would pass `mostBytes`: TooLarge, nothing
    // saved.
    static Error overLimit(long long mostBytes);

private:
    ByteSink& to;
    unsigned long long most;
    unsigned long long total = 0;
    bool over = false;
    ContentHasher hasher;
};

}  // namespace korvan
