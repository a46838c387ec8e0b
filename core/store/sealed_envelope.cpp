/*
 * Seals a document into a file of its own format and opens it again, using libsodium. Argon2id
 * turns a password into a key that wraps a random file key in a password slot, and that file key
 * encrypts the document with XChaCha20-Poly1305. The header holds the magic, version, method, two
 * little-endian limits, the salt, a slot count and the slots; after it comes the payload: a nonce,
 * then cipher text and tag. parse() reads and checks any header and headerBytes() writes one. A
 * file can be sealed in one go, or its header can be made once with newSealedHeader() (or taken
 * with sealedHeader()) and reused by sealWithHeader() under the same file key, with a fresh
 * payload nonce each time.
 */
#include "core/store/sealed_envelope.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace korvan {

namespace {

constexpr unsigned char kMagic[8] = {0x89, 'K', 'V', 'N', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr unsigned char kVersion = 1;
constexpr unsigned char kKdfArgon2id13 = 1;
constexpr unsigned char kSlotPassword = 1;
constexpr unsigned char kSlotSystem = 2;
// The count is one byte in the header; parse() refuses 0 and anything above 8.
constexpr std::size_t kMaxSlots = 8;
// A system slot's body may be 1 to 4096 bytes, although its two-byte length field could say up to
// 65535.
constexpr std::size_t kMaxSystemBlob = 4096;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Bytes 0-33 are 8 of magic, version, method, two 4-byte limits and 16 of salt. Byte 34 is the
// slot count, so a password slot's tag does not depend on how many slots follow.
constexpr std::size_t kPrefixSize = 34;  // magic to salt: a password slot's associated data
// A password slot is its nonce, the wrapped file key and the tag: 24 + 32 + 16 = 72 bytes with
// libsodium's sizes, which the asserts below pin.
constexpr std::size_t kPasswordBody = kNonceSize + kFileKeySize + kTagSize;

// These keep the sizes declared with the public functions equal to what the libsodium calls here
// read and write.
static_assert(kNonceSize == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kFileKeySize == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kSaltSize == crypto_pwhash_SALTBYTES);

// One key slot as stored: its type byte and its body, whose length is written as two bytes before
// it.
struct Slot {
    unsigned char type = 0;
    std::string body;
};

// A parsed or to-be-written header. payload is a view into the bytes given to parse(), so it is
// valid only while they live; it stays empty for a header alone.
struct Envelope {
    KdfParams params;
    std::array<unsigned char, kSaltSize> salt{};
    std::vector<Slot> slots;
    std::size_t headerSize = 0;  // where the payload nonce starts
    std::string_view payload;    // nonce, then cipher text and tag
};

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Little-endian: bytes 01 00 00 00 give 1. The caller must ensure four bytes at `at`.
std::uint32_t readU32(std::string_view bytes, std::size_t at) {
    const unsigned char* p = bytesOf(bytes) + at;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Writes the low byte first, the mirror of readU32().
void appendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

Error damaged(std::string detail) { return makeError(ErrorCode::Damaged, std::move(detail)); }

// Called first by the functions that seal or draw random bytes.
Result<void> ready() {
    // sodium_init is safe to call again and from several threads.
    if (sodium_init() < 0) return makeError(ErrorCode::Failed, "libsodium could not start");
    return {};
}

// Limits above kMaxOpsLimit or kMaxMemLimitKib are OverLimit; limits below libsodium's minimum are
// Damaged. The sealing functions turn either into Invalid, since there the values come from the
// caller and not from a file. memLimitKib is scaled in size_t, so 65536 KiB is checked as 67108864
// bytes.
Result<void> checkParams(KdfParams params) {
    if (params.opsLimit > kMaxOpsLimit || params.memLimitKib > kMaxMemLimitKib) {
        return makeError(ErrorCode::OverLimit,
                         "the file asks for more key-derivation work than "
                         "is allowed");
    }
    if (params.opsLimit < crypto_pwhash_OPSLIMIT_MIN ||
        std::size_t{params.memLimitKib} * 1024 < crypto_pwhash_MEMLIMIT_MIN) {
        return damaged("key-derivation parameters below libsodium's minimum");
    }
    return {};
}

// Reads and checks the whole header without deriving any key; a header
// alone (`headerOnly`) has no payload after it.
Result<Envelope> parse(std::string_view bytes, bool headerOnly = false) {
    if (!isSealed(bytes)) return damaged("not a sealed file");
    // Needs bytes 0-34: the prefix and the slot count.
    if (bytes.size() < kPrefixSize + 1) return damaged("the header is cut short");
    if (static_cast<unsigned char>(bytes[8]) != kVersion) {
        return makeError(ErrorCode::UnknownVersion, "unknown sealed-file version");
    }
    if (static_cast<unsigned char>(bytes[9]) != kKdfArgon2id13) {
        return makeError(ErrorCode::UnknownVersion, "unknown key-derivation method");
    }
    Envelope envelope;
    // opsLimit is at bytes 10-13 and memLimitKib at 14-17. They are checked here before any
    // derivation, so a file cannot ask for more work than the limits allow.
    envelope.params = {readU32(bytes, 10), readU32(bytes, 14)};
    if (auto checked = checkParams(envelope.params); !checked) return checked.error();
    std::memcpy(envelope.salt.data(), bytes.data() + 18, kSaltSize);
    std::size_t count = static_cast<unsigned char>(bytes[34]);
    if (count == 0 || count > kMaxSlots) return damaged("bad number of key slots");
    std::size_t at = kPrefixSize + 1;
    for (std::size_t i = 0; i < count; ++i) {
        // `at` never passes bytes.size(), because it only moves after a length check, so this
        // subtraction cannot wrap.
        if (bytes.size() - at < 3) return damaged("a key slot is cut short");
        Slot slot;
        slot.type = static_cast<unsigned char>(bytes[at]);
        // Two-byte little-endian length: 48 00 is 72, the only size a password slot may have.
        std::size_t length = std::size_t{static_cast<unsigned char>(bytes[at + 1])} |
                             std::size_t{static_cast<unsigned char>(bytes[at + 2])} << 8;
        at += 3;
        if (slot.type == kSlotPassword) {
            if (length != kPasswordBody) return damaged("a password slot has the wrong size");
        } else if (slot.type == kSlotSystem) {
            if (length == 0 || length > kMaxSystemBlob) return damaged("bad system slot size");
        } else {
            // Any other type stops the parse, so an unknown slot is reported as UnknownVersion
            // rather than skipped.
            return makeError(ErrorCode::UnknownVersion, "unknown key-slot type");
        }
        if (bytes.size() - at < length) return damaged("a key slot is cut short");
        slot.body.assign(bytes.substr(at, length));
        at += length;
        envelope.slots.push_back(std::move(slot));
    }
    // Everything before this offset is the payload's associated data.
    envelope.headerSize = at;
    if (headerOnly) {
        // A header alone must end exactly after its slots, as sealWithHeader() and unlockHeader()
        // require.
        if (at != bytes.size()) return damaged("bytes after the header");
        return envelope;
    }
    // An empty document still has a nonce and a tag, so the payload is at least 24 + 16 = 40
    // bytes.
    if (bytes.size() - at < kNonceSize + kTagSize) return damaged("the payload is cut short");
    envelope.payload = bytes.substr(at);
    return envelope;
}

// Writes what parse() reads, field for field. The slot count and lengths are cut to one and two
// bytes, which kMaxSlots and the slot sizes keep in range. With no slots yet, its first 34 bytes
// are already the final prefix.
std::string headerBytes(const Envelope& envelope) {
    std::string out(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    out += static_cast<char>(kVersion);
    out += static_cast<char>(kKdfArgon2id13);
    appendU32(out, envelope.params.opsLimit);
    appendU32(out, envelope.params.memLimitKib);
    out.append(reinterpret_cast<const char*>(envelope.salt.data()), kSaltSize);
    out += static_cast<char>(envelope.slots.size());
    for (const Slot& slot : envelope.slots) {
        out += static_cast<char>(slot.type);
        out += static_cast<char>(slot.body.size() & 0xFF);
        out += static_cast<char>(slot.body.size() >> 8);
        out += slot.body;
    }
    return out;
}

// Runs Argon2id13 over the password with the envelope's salt and limits, into guarded memory; a
// non-zero return from crypto_pwhash becomes Failed.
Result<SecretBytes> deriveKey(std::string_view password, const Envelope& envelope) {
    auto key = SecretBytes::allocate(kFileKeySize);
    if (!key) return key.error();
    if (crypto_pwhash(key.value().data(), kFileKeySize, password.data(), password.size(),
                      envelope.salt.data(), envelope.params.opsLimit,
                      std::size_t{envelope.params.memLimitKib} * 1024,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return makeError(ErrorCode::Failed, "key derivation ran out of memory");
    }
    return key;
}

// A password slot's body: the file key wrapped under the derived key.
std::string wrapKey(const unsigned char* fileKey, const SecretBytes& derived,
                    const std::string& prefix, const unsigned char* nonce) {
    // The nonce comes first, then the cipher key and tag, so unwrapKey() finds the nonce at the
    // start of the body. The prefix is the associated data: a changed limit or salt makes the slot
    // fail to open.
    std::string body(kPasswordBody, '\0');
    auto* out = reinterpret_cast<unsigned char*>(body.data());
    std::memcpy(out, nonce, kNonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceSize, nullptr, fileKey, kFileKeySize,
                                               bytesOf(prefix), prefix.size(), nullptr, nonce,
                                               derived.data());
    return body;
}

bool unwrapKey(const Slot& slot, const SecretBytes& derived, std::string_view prefix,
               FileKey& into) {
    const unsigned char* body = bytesOf(slot.body);
    // Relies on parse() having checked that the body is exactly 72 bytes. It decrypts the 48 bytes
    // after the nonce into `into`, which must hold 32.
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               into.data(), nullptr, nullptr, body + kNonceSize, kFileKeySize + kTagSize,
               bytesOf(prefix), prefix.size(), body, derived.data()) == 0;
}

// The whole file: the header of `envelope`, then the document under `key`.
std::string assemble(const Envelope& envelope, const unsigned char* document,
                     std::size_t documentSize, const unsigned char* key,
                     const unsigned char* nonce) {
    std::string out = headerBytes(envelope);
    std::size_t headerSize = out.size();
    out.append(reinterpret_cast<const char*>(nonce), kNonceSize);
    // Makes room for cipher text plus tag, written in place after the nonce. A 100-byte document
    // under a 120-byte header gives 120 + 24 + 100 + 16 = 260 bytes.
    out.resize(headerSize + kNonceSize + documentSize + kTagSize);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + headerSize + kNonceSize;
    // The associated data is the whole header just written, slots included, so any later change to
    // the header makes the payload fail its tag.
    crypto_aead_xchacha20poly1305_ietf_encrypt(cipher, nullptr, document, documentSize,
                                               bytesOf(out), headerSize, nullptr, nonce, key);
    return out;
}

// The file key from the first password slot of a parsed envelope that the
// password opens (one key derivation); WrongPassword when none does. Slots
// of other types open nothing here. `prefix` is bytes 0-33, every password
// slot's associated data.
Result<FileKey> keyFromSlots(const Envelope& envelope, std::string_view prefix,
                             std::string_view password) {
    // One derivation serves every slot, because all password slots share the envelope's salt and
    // limits.
    auto derived = deriveKey(password, envelope);
    if (!derived) return derived.error();
    auto key = SecretBytes::allocate(kFileKeySize);
    if (!key) return key.error();
    for (const Slot& slot : envelope.slots) {
        // A slot that fails its tag is passed over rather than treated as an error; the first slot
        // that opens wins.
        if (slot.type == kSlotPassword && unwrapKey(slot, derived.value(), prefix, key.value())) {
            return key;
        }
    }
    return makeError(ErrorCode::WrongPassword, "the password opens none of the key slots");
}

// The document of a parsed envelope, into memory that is wiped when freed.
Result<SecretBytes> decryptPayload(std::string_view bytes, const Envelope& envelope,
                                   const FileKey& key) {
    if (key.size() != kFileKeySize) return makeError(ErrorCode::Invalid, "not a file key");
    // parse() guaranteed at least a nonce plus a tag, so this cannot wrap.
    std::size_t plainSize = envelope.payload.size() - kNonceSize - kTagSize;
    // sodium_malloc refuses a size of 0; an empty document still has its tag checked.
    auto plain = SecretBytes::allocate(plainSize == 0 ? 1 : plainSize);
    if (!plain) return plain.error();
    const unsigned char* nonce = bytesOf(envelope.payload);
    // The associated data is bytes 0 to headerSize of the file as read, matching what assemble()
    // authenticated.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            plain.value().data(), nullptr, nullptr, nonce + kNonceSize,
            envelope.payload.size() - kNonceSize, bytesOf(bytes), envelope.headerSize, nonce,
            key.data()) != 0) {
        return damaged("the file was changed after it was written, or the key is not its own");
    }
    return plain;
}

}  // namespace

bool isSealed(std::string_view firstBytes) {
    return firstBytes.size() >= sizeof kMagic &&
           std::memcmp(firstBytes.data(), kMagic, sizeof kMagic) == 0;
}

// Takes a whole file or a header alone; when both parses fail, the whole-file error is returned.
// The id is the salt in lower-case hex, so 16 bytes give 32 characters.
Result<std::string> sealedFileId(std::string_view sealed) {
    auto envelope = parse(sealed);
    if (!envelope) {
        auto header = parse(sealed, true);
        if (!header) return envelope.error();
        envelope = std::move(header);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (unsigned char byte : envelope.value().salt) {
        id += kHex[byte >> 4];
        id += kHex[byte & 0x0F];
    }
    return id;
}

// All randomness comes from the caller, so the same inputs give the same file. The slot's
// associated data is the prefix of the header before any slot is added, which equals the final
// prefix because the count sits after it.
Result<std::string> sealWithRandomness(std::string_view document, std::string_view password,
                                       KdfParams params, const SealRandomness& randomness) {
    if (auto started = ready(); !started) return started.error();
    if (auto checked = checkParams(params); !checked) {
        return makeError(ErrorCode::Invalid, checked.error().detail);
    }
    Envelope envelope;
    envelope.params = params;
    std::memcpy(envelope.salt.data(), randomness.salt, kSaltSize);
    auto derived = deriveKey(password, envelope);
    if (!derived) return derived.error();
    std::string prefix = headerBytes(envelope).substr(0, kPrefixSize);
    envelope.slots.push_back({kSlotPassword, wrapKey(randomness.fileKey, derived.value(), prefix,
                                                     randomness.slotNonce)});
    return assemble(envelope, bytesOf(document), document.size(), randomness.fileKey,
                    randomness.payloadNonce);
}

Result<std::string> sealEnvelope(std::string_view document, std::string_view password,
                                 KdfParams params) {
    if (auto started = ready(); !started) return started.error();
    // The file key is drawn into guarded memory; the rest is not secret.
    auto key = SecretBytes::allocate(sizeof(SealRandomness));
    if (!key) return key.error();
    auto* randomness = reinterpret_cast<SealRandomness*>(key.value().data());
    // Fills the whole struct with fresh random bytes: the file key, the salt and both nonces that
    // sealWithRandomness() reads.
    randombytes_buf(randomness, sizeof(SealRandomness));
    return sealWithRandomness(document, password, params, *randomness);
}

// Needs a whole, well-formed file, but checks only the key slots and not the payload;
// openEnvelope() or keyOpens() does that.
Result<FileKey> unlockEnvelope(std::string_view sealed, std::string_view password) {
    auto envelope = parse(sealed);
    if (!envelope) return envelope.error();
    return keyFromSlots(envelope.value(), sealed.substr(0, kPrefixSize), password);
}

Result<std::string> openEnvelope(std::string_view sealed, const FileKey& key) {
    auto envelope = parse(sealed);
    if (!envelope) return envelope.error();
    auto plain = decryptPayload(sealed, envelope.value(), key);
    if (!plain) return plain.error();
    // Recomputed from the payload, because SecretBytes holds at least one byte even when the
    // document is empty.
    std::size_t plainSize = envelope.value().payload.size() - kNonceSize - kTagSize;
    return std::string(reinterpret_cast<const char*>(plain.value().data()), plainSize);
}

// Returns the bytes before the payload nonce, which sealWithHeader() can reuse with the same file
// key.
Result<std::string> sealedHeader(std::string_view sealed) {
    auto envelope = parse(sealed);
    if (!envelope) return envelope.error();
    return std::string(sealed.substr(0, envelope.value().headerSize));
}

// Makes a header with one password slot around a fresh random file key, and sets `key` only on
// success. No document is sealed here; pass the header and key to sealWithHeader().
Result<std::string> newSealedHeader(std::string_view password, KdfParams params, FileKey& key) {
    if (auto started = ready(); !started) return started.error();
    if (auto checked = checkParams(params); !checked) {
        return makeError(ErrorCode::Invalid, checked.error().detail);
    }
    auto fresh = SecretBytes::allocate(kFileKeySize);
    if (!fresh) return fresh.error();
    randombytes_buf(fresh.value().data(), kFileKeySize);
    Envelope envelope;
    envelope.params = params;
    randombytes_buf(envelope.salt.data(), kSaltSize);
    auto derived = deriveKey(password, envelope);
    if (!derived) return derived.error();
    std::string prefix = headerBytes(envelope).substr(0, kPrefixSize);
    unsigned char nonce[kNonceSize];
    randombytes_buf(nonce, sizeof nonce);
    envelope.slots.push_back(
        {kSlotPassword, wrapKey(fresh.value().data(), derived.value(), prefix, nonce)});
    key = std::move(fresh.value());
    return headerBytes(envelope);
}

// Accepts only a header with nothing after it; a whole file goes to unlockEnvelope().
Result<FileKey> unlockHeader(std::string_view header, std::string_view password) {
    auto envelope = parse(header, true);
    if (!envelope) return envelope.error();
    return keyFromSlots(envelope.value(), header.substr(0, kPrefixSize), password);
}

// Like sealedFileId(), accepts either a whole file or a header alone.
Result<KdfParams> sealedKdfParams(std::string_view sealed) {
    auto envelope = parse(sealed);
    if (!envelope) {
        auto header = parse(sealed, true);
        if (!header) return envelope.error();
        envelope = std::move(header);
    }
    return envelope.value().params;
}

// Each call draws a new random 24-byte payload nonce under the header's file key. The header is
// parsed again, so its limits and slots are checked once more.
Result<std::string> sealWithHeader(std::string_view header, const FileKey& key,
                                   std::string_view document) {
    if (auto started = ready(); !started) return started.error();
    if (key.size() != kFileKeySize) return makeError(ErrorCode::Invalid, "not a file key");
    auto envelope = parse(header, true);
    if (!envelope) return envelope.error();
    unsigned char nonce[kNonceSize];
    randombytes_buf(nonce, sizeof nonce);
    return assemble(envelope.value(), bytesOf(document), document.size(), key.data(), nonce);
}

// True only when the file parses and its payload's tag checks under `key`; the decrypted document
// is held in guarded memory and then dropped.
bool keyOpens(std::string_view sealed, const FileKey& key) {
    auto envelope = parse(sealed);
    return envelope && decryptPayload(sealed, envelope.value(), key).ok();
}

}  // namespace korvan
