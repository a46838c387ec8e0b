/*
 * Identifies byte runs for ContentDigest and caps what a save writes. ContentHasher collects
 * pieces into 32-byte steps that it mixes into four lanes, and keeps a short tail in pending until
 * digest() folds it in. LimitedSink sits in front of another ByteSink: it hashes and forwards each
 * piece until one would pass the cap, and from then on it drops everything.
 */
#include "core/store/content_digest.h"

#include <algorithm>
#include <cstring>

namespace korvan {
namespace {

constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ull;

std::uint64_t spread(std::uint64_t v) { return v ^ (v >> 31); }

}  // namespace

void ContentHasher::add(std::string_view piece) {
    size += piece.size();
    const char* p = piece.data();
    std::size_t n = piece.size();
    // A step left unfinished by the last piece is filled first; when this piece still cannot fill
    // it, the bytes wait and nothing is mixed.
    if (held > 0) {
        std::size_t take = std::min(n, kStep - held);
        std::memcpy(pending.data() + held, p, take);
        held += take;
        p += take;
        n -= take;
        if (held < kStep) return;
        mix(pending.data());
        held = 0;
    }
    // Whole steps are mixed straight from the piece without a copy; fewer than 32 bytes remain and
    // wait in pending.
    for (; n >= kStep; p += kStep, n -= kStep) mix(p);
    std::memcpy(pending.data(), p, n);
    held = n;
}

// Because digest() is const, it can be taken partway through and more pieces added after it; 40
// bytes, for example, give one mixed step and 8 bytes folded one at a time.
ContentDigest ContentHasher::digest() const {
    std::uint64_t hash = size * kPrime;
    for (std::uint64_t lane : lanes) hash = spread((hash ^ lane) * kPrime);
    for (std::size_t i = 0; i < held; ++i)
        hash = (hash ^ static_cast<unsigned char>(pending[i])) * kPrime;
    return {true, size, spread(hash)};
}

void ContentHasher::mix(const char* step) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        std::uint64_t word;
        std::memcpy(&word, step + 8 * i, 8);
        lanes[i] = spread((lanes[i] ^ word) * kPrime);
    }
}

LimitedSink::LimitedSink(ByteSink& sink, long long mostBytes)
    : to(sink), most(static_cast<unsigned long long>(mostBytes)) {}

void LimitedSink::write(std::string_view piece) {
    if (over) return;
    // Testing against most - total cannot overflow, since total never passes most; a piece that
    // reaches the cap exactly is still handed on.
    if (piece.size() > most - total) {
        over = true;
        return;
    }
    total += piece.size();
    hasher.add(piece);
    to.write(piece);
}

Error LimitedSink::overLimit(long long mostBytes) {
    // A whole number of mebibytes is shown as such: 8388608 gives "8 MiB", while 1000000 gives
    // "1000000 bytes".
    const std::string size = mostBytes % (1ll << 20) == 0 ? std::to_string(mostBytes >> 20) + " MiB"
                                                          : std::to_string(mostBytes) + " bytes";
    return makeError(ErrorCode::TooLarge, "the file would be larger than " + size +
                                              ", more than is ever read back; nothing was saved");
}

}  // namespace korvan
