#pragma once

// A sealed envelope around the configuration document's text: the document
// encrypted under a random file key, and that key wrapped once per key slot.
// Every envelope this program writes has one password slot; the layout also
// has a slot type for a blob sealed by the operating system for the user,
// which is read and checked but opens nothing here (a key kept on the
// computer lives outside the file, see core/ports/key_vault.h). A store that
// changes its password starts over with a new file key and salt
// (newSealedHeader()), so that an old copy and its old password open nothing
// written afterwards.
//
// Byte layout, version 1. It is read by every later build, so it must not
// change: a new layout takes a new version number. Integers are unsigned,
// little-endian.
//
//   offset  size  field
//    0        8   magic 89 4B 56 4E 0D 0A 1A 0A ("\x89KVN\r\n\x1a\n"). A
//                 legacy file holds only 0-9 A-F a-f and ",", so it never
//                 starts with 0x89; the high bit and the CR LF also show a
//                 file mangled by a 7-bit or line-ending conversion.
//    8        1   format version: 1
//    9        1   key derivation: 1 = Argon2id, version 1.3
//   10        4   Argon2id opslimit (passes)
//   14        4   Argon2id memlimit in KiB
//   18       16   salt, shared by every password slot
//   34        1   number of key slots, 1 to 8
//   35            the key slots, one after another, each:
//                   1  slot type: 1 = password, 2 = sealed by the system
//                   2  body length n
//                   n  body
//                 A password slot's body (n = 72): a 24-byte nonce, then the
//                 32-byte file key encrypted with XChaCha20-Poly1305 (IETF)
//                 under the key Argon2id derives from the password and the
//                 salt, with bytes 0-33 as associated data (48 bytes: key and
//                 tag). A system slot's body is the system's opaque blob
//                 (1 to 4096 bytes).
//   h      24     payload nonce, where h is the end of the slots
//   h+24          the document encrypted with XChaCha20-Poly1305 (IETF) under
//                 the file key, its 16-byte tag at the end. The associated
//                 data is bytes 0 to h-1, the whole header, so a changed
//                 header byte is refused just as a changed payload byte is.
//
// Every header field is checked before any key derivation starts: a file
// that asks for more than kMaxOpsLimit passes or kMaxMemLimitKib of memory
// is refused as OverLimit without being worked on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/secret.h"

namespace korvan {

struct KdfParams {
    std::uint32_t opsLimit = 0;
    std::uint32_t memLimitKib = 0;
};

// About half a second for one unlock on a small two-core machine (measured
// by bench/seal_bench.cpp); the same as libsodium's "moderate" level.
inline constexpr KdfParams kDefaultKdfParams{3, 256 * 1024};
// What a file may ask for at most. Four times the default memory, and more
// passes than any build writes: a file above it is hostile or damaged.
inline constexpr std::uint32_t kMaxOpsLimit = 10;
inline constexpr std::uint32_t kMaxMemLimitKib = 1024 * 1024;

inline constexpr std::size_t kFileKeySize = 32;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 24;

// The 32-byte key that the document is encrypted under.
using FileKey = SecretBytes;

// Whether a file that starts with these bytes is a sealed envelope (at least
// the 8 magic bytes are needed); a legacy file gives false.
bool isSealed(std::string_view firstBytes);

// A new envelope with one password slot, a fresh salt and a fresh file key.
Result<std::string> sealEnvelope(std::string_view document, std::string_view password,
                                 KdfParams params = kDefaultKdfParams);

// The file key from the first password slot that the password opens.
// WrongPassword when none does; the header is checked first.
Result<FileKey> unlockEnvelope(std::string_view sealed, std::string_view password);

// The document, decrypted with a key from unlockEnvelope(). Damaged when the header
// or the payload was changed.
Result<std::string> openEnvelope(std::string_view sealed, const FileKey& key);

// What names this protected file apart from its path: the salt as 32
// lowercase hex digits, from a whole file or its header alone. Saves keep
// it; a new password (ConfigStore::changePassword()) or protecting the file
// anew gives a new one. The header is checked first (no key is derived).
Result<std::string> sealedFileId(std::string_view sealed);

// A file's header on its own: every byte before the payload nonce. What a
// store keeps, with the file key, to seal each save without a key
// derivation.
Result<std::string> sealedHeader(std::string_view sealed);

// A new header with one password slot for a fresh random file key, drawn
// into `key` (the one key derivation of a newly protected file).
Result<std::string> newSealedHeader(std::string_view password, KdfParams params, FileKey& key);

// The file key from the first password slot of `header` (from
// sealedHeader()) that the password opens; WrongPassword when none does.
Result<FileKey> unlockHeader(std::string_view header, std::string_view password);

// The key-derivation parameters a file or a header asks for; checked as
// every header is, no key is derived.
Result<KdfParams> sealedKdfParams(std::string_view sealed);

// A whole file: `header`, then `document` under `key` and a fresh nonce. No
// key derivation: this is how every save of a protected file is sealed.
Result<std::string> sealWithHeader(std::string_view header, const FileKey& key,
                                   std::string_view document);

// Whether `key` opens this file's payload (checked by decrypting it).
bool keyOpens(std::string_view sealed, const FileKey& key);

// Everything sealEnvelope() draws at random, for known-answer files: the same inputs
// give the same bytes on every platform. Not for real files.
struct SealRandomness {
    unsigned char salt[kSaltSize];
    unsigned char fileKey[kFileKeySize];
    unsigned char slotNonce[kNonceSize];
    unsigned char payloadNonce[kNonceSize];
};
Result<std::string> sealWithRandomness(std::string_view document, std::string_view password,
                                       KdfParams params, const SealRandomness& randomness);

}  // namespace korvan
