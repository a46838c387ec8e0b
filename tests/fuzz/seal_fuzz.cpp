// The sealed-file reader: any bytes are refused or read without fault, and
// a file that is not sealed is never opened. Key derivation runs only for
// headers that ask for little work, so the fuzzer spends its time in the
// parser and the payload rather than in Argon2id; the caps themselves are
// exercised by every other input, which is parsed before any derivation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/store/sealed_envelope.h"

namespace {

std::uint32_t u32At(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvan;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    static auto fixedKey = [] {
        auto key = SecretBytes::allocate(kFileKeySize);
        if (!key) std::abort();
        for (std::size_t i = 0; i < kFileKeySize; ++i)
            key.value().data()[i] = static_cast<unsigned char>(0x40 + i);
        return std::move(key).value();
    }();
    auto opened = openEnvelope(bytes, fixedKey);
    if (opened && !isSealed(bytes)) std::abort();
    // A header cut from a file reads as one on its own, with the file's id.
    auto header = sealedHeader(bytes);
    if (header) {
        auto id = sealedFileId(bytes);
        auto headerId = sealedFileId(header.value());
        if (!id || !headerId || id.value() != headerId.value()) std::abort();
    }

    // The seed in tests/data/seal is sealed under this password with 2
    // passes over 64 KiB.
    constexpr std::string_view kPassword =
        "\xbf\xda\xc1\xee"
        "pw";
    if (!isSealed(bytes) || size < 18 || u32At(bytes, 10) > 2 || u32At(bytes, 14) > 64) return 0;
    auto key = unlockEnvelope(bytes, kPassword);
    if (!key) return 0;
    auto document = openEnvelope(bytes, key.value());
    if (!document) return 0;
    // What opens must open again after a save sealed under its own header
    // and key, and the password must open that header alone, as a store
    // that kept them asks it to.
    if (!header) std::abort();
    auto fromHeader = unlockHeader(header.value(), kPassword);
    if (!fromHeader || !keyOpens(bytes, fromHeader.value())) std::abort();
    auto resealed = sealWithHeader(header.value(), key.value(), document.value());
    if (!resealed) std::abort();
    auto again = openEnvelope(resealed.value(), key.value());
    if (!again || again.value() != document.value()) std::abort();
    return 0;
}
