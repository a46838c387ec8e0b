#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace korvan {

// The key derivation and authenticated cipher that other tools' files use
// to keep passwords: PBKDF2 with HMAC-SHA1, and AES-256 in GCM mode with a
// 128-bit tag. Always the platform's own implementation (libcrypto on
// Linux, CNG on Windows), never one of ours. Any thread; calls do not
// share state.
class GcmCipher {
public:
    virtual ~GcmCipher() = default;

    // `keyBytes` bytes of PBKDF2-HMAC-SHA1 over the password and salt.
    // Invalid when `iterations` is 0 or the platform refuses the request.
    virtual Result<std::string> deriveKey(std::string_view password, std::string_view salt,
                                          unsigned iterations, size_t keyBytes) = 0;

    // The plain text of `sealed` (cipher text followed by its 16-byte tag)
    // under a 32-byte key, with `nonce` and the associated data `aad`.
    // WrongPassword when the tag does not verify (wrong key, or the bytes
    // were changed); Unsupported when the platform cannot use a nonce of
    // this length; Invalid for a key of the wrong size or a text shorter
    // than the tag.
    virtual Result<std::string> open(std::string_view key, std::string_view nonce,
                                     std::string_view aad, std::string_view sealed) = 0;

    // The reverse of open(): cipher text followed by the tag.
    virtual Result<std::string> seal(std::string_view key, std::string_view nonce,
                                     std::string_view aad, std::string_view plain) = 0;
};

std::unique_ptr<GcmCipher> makeSystemGcmCipher();

}  // namespace korvan
