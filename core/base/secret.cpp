/*
 * Manages SecretBytes' single libsodium allocation. The move operations hand the pointer over and
 * leave the source empty, so only one object frees it. wipe forwards to sodium_memzero.
 */
#include "core/base/secret.h"

#include <sodium.h>

#include <utility>

namespace korvan {

SecretBytes::~SecretBytes() {
    if (bytes) sodium_free(bytes);  // zeroes the memory before freeing it
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        // The old buffer is freed before taking over the other's, or it would leak; the self-check
        // keeps a self-move from freeing the buffer it keeps.
        if (bytes) sodium_free(bytes);
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
    }
    return *this;
}

Result<SecretBytes> SecretBytes::allocate(std::size_t size) {
    // sodium_init is safe to call again and from several threads.
    if (sodium_init() < 0) return makeError(ErrorCode::Failed, "libsodium could not start");
    SecretBytes secret;
    secret.bytes = static_cast<unsigned char*>(sodium_malloc(size));
    if (!secret.bytes) return makeError(ErrorCode::Failed, "no memory for a secret");
    secret.length = size;
    return secret;
}

void wipe(void* bytes, std::size_t size) {
    if (bytes && size > 0) sodium_memzero(bytes, size);
}

}  // namespace korvan
