// The cipher text reader: any bytes decipher without fault, and what they
// decipher to enciphers to a text that deciphers to it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/store/config_store.h"
#include "core/store/text_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvan;
    std::string_view cipher(reinterpret_cast<const char*>(data), size);
    const std::string plain = TextCipher::decipher(cipher, ConfigStore::kKey);
    if (TextCipher::decipher(TextCipher::encipher(plain, ConfigStore::kKey), ConfigStore::kKey) !=
        plain)
        std::abort();
    return 0;
}
