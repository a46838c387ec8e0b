#include "core/ports/gcm_cipher.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace korvan {
namespace {

constexpr size_t kTagBytes = 16;
constexpr size_t kKeyBytes = 32;
constexpr size_t kBlock = 16;
// The only nonce length CNG's GCM mode takes.
constexpr size_t kCngNonceBytes = 12;

bool succeeded(NTSTATUS status) { return status >= 0; }
PUCHAR bytes(std::string_view s) { return reinterpret_cast<PUCHAR>(const_cast<char*>(s.data())); }
PUCHAR bytes(std::string& s) { return reinterpret_cast<PUCHAR>(s.data()); }
ULONG length(std::string_view s) { return static_cast<ULONG>(s.size()); }

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    Algorithm(LPCWSTR name, ULONG flags) {
        if (!succeeded(BCryptOpenAlgorithmProvider(&handle, name, nullptr, flags)))
            handle = nullptr;
    }
    ~Algorithm() {
        if (handle) BCryptCloseAlgorithmProvider(handle, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;
};

struct Key {
    BCRYPT_KEY_HANDLE handle = nullptr;
    ~Key() {
        if (handle) BCryptDestroyKey(handle);
    }
};

// AES under `key` in the chaining mode given; false when CNG refuses.
bool makeKey(Algorithm& aes, const wchar_t* mode, std::string_view key, Key& out) {
    if (!aes.handle) return false;
    if (!succeeded(BCryptSetProperty(aes.handle, BCRYPT_CHAINING_MODE,
                                     reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                                     static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t)), 0)))
        return false;
    return succeeded(BCryptGenerateSymmetricKey(aes.handle, &out.handle, nullptr, 0, bytes(key),
                                                length(key), 0));
}

// GCM for nonces of other lengths than CNG's own, as the GCM definition
// makes them: the first counter block is GHASH of the nonce, and the rest
// is the same counter mode and GHASH that CNG would run. Only the block
// cipher itself is CNG's AES (in ECB mode, a block at a time).
class ManualGcm {
public:
    explicit ManualGcm(Key& ecbKey) : key(ecbKey) {}

    bool init(std::string_view nonce) {
        std::array<uint8_t, kBlock> zero{};
        if (!encryptBlocks(zero.data(), kBlock)) return false;
        hashKey = zero;
        std::array<uint8_t, kBlock> j0{};
        ghash(j0, {}, nonce);
        counter0 = j0;
        return true;
    }

    // XORs the key stream into `data` (encrypting and decrypting alike).
    bool crypt(std::string& data) {
        const size_t blocks = (data.size() + kBlock - 1) / kBlock;
        std::string stream(blocks * kBlock, '\0');
        std::array<uint8_t, kBlock> ctr = counter0;
        for (size_t b = 0; b < blocks; ++b) {
            increment(ctr);
            std::memcpy(stream.data() + b * kBlock, ctr.data(), kBlock);
        }
        if (!stream.empty() &&
            !encryptBlocks(reinterpret_cast<uint8_t*>(stream.data()), stream.size()))
            return false;
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(data[i] ^ stream[i]);
        return true;
    }

    bool tag(std::string_view aad, std::string_view cipherText, std::array<uint8_t, kBlock>& out) {
        std::array<uint8_t, kBlock> s{};
        ghash(s, aad, cipherText);
        std::array<uint8_t, kBlock> e = counter0;
        if (!encryptBlocks(e.data(), kBlock)) return false;
        for (size_t i = 0; i < kBlock; ++i) out[i] = static_cast<uint8_t>(s[i] ^ e[i]);
        return true;
    }

private:
    bool encryptBlocks(uint8_t* data, size_t size) {
        ULONG done = 0;
        return succeeded(BCryptEncrypt(key.handle, data, static_cast<ULONG>(size), nullptr, nullptr,
                                       0, data, static_cast<ULONG>(size), &done, 0)) &&
               done == size;
    }

    static void increment(std::array<uint8_t, kBlock>& block) {
        for (size_t i = kBlock; i-- > kBlock - 4;)
            if (++block[i] != 0) break;
    }

    // x := x * hashKey in GCM's field, bits taken high first.
    void multiply(std::array<uint8_t, kBlock>& x) const {
        std::array<uint8_t, kBlock> z{}, v = hashKey;
        for (size_t i = 0; i < 128; ++i) {
            if (x[i / 8] & (0x80 >> (i % 8)))
                for (size_t k = 0; k < kBlock; ++k) z[k] ^= v[k];
            const bool low = v[kBlock - 1] & 1;
            for (size_t k = kBlock - 1; k > 0; --k)
                v[k] = static_cast<uint8_t>((v[k] >> 1) | (v[k - 1] << 7));
            v[0] >>= 1;
            if (low) v[0] ^= 0xE1;
        }
        x = z;
    }

    void absorb(std::array<uint8_t, kBlock>& y, std::string_view data) const {
        for (size_t at = 0; at < data.size(); at += kBlock) {
            for (size_t k = 0; k < kBlock && at + k < data.size(); ++k)
                y[k] ^= static_cast<uint8_t>(data[at + k]);
            multiply(y);
        }
    }

    void ghash(std::array<uint8_t, kBlock>& y, std::string_view a, std::string_view c) const {
        absorb(y, a);
        absorb(y, c);
        std::array<uint8_t, kBlock> lengths{};
        const uint64_t bitsA = static_cast<uint64_t>(a.size()) * 8;
        const uint64_t bitsC = static_cast<uint64_t>(c.size()) * 8;
        for (int k = 0; k < 8; ++k) {
            lengths[static_cast<size_t>(7 - k)] = static_cast<uint8_t>(bitsA >> (8 * k));
            lengths[static_cast<size_t>(15 - k)] = static_cast<uint8_t>(bitsC >> (8 * k));
        }
        for (size_t k = 0; k < kBlock; ++k) y[k] ^= lengths[k];
        multiply(y);
    }

    Key& key;
    std::array<uint8_t, kBlock> hashKey{};
    std::array<uint8_t, kBlock> counter0{};
};

// What CNG's own GCM mode needs beside the data. The views must outlive
// the structure; `tag` is read when opening and written when sealing.
BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO authInfo(std::string_view nonce, std::string_view aad,
                                               std::string& tag) {
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = bytes(nonce);
    info.cbNonce = length(nonce);
    info.pbAuthData = aad.empty() ? nullptr : bytes(aad);
    info.cbAuthData = length(aad);
    info.pbTag = bytes(tag);
    info.cbTag = length(tag);
    return info;
}

class CngGcmCipher final : public GcmCipher {
public:
    Result<std::string> deriveKey(std::string_view password, std::string_view salt,
                                  unsigned iterations, size_t keyBytes) override {
        if (iterations == 0 || keyBytes == 0 || keyBytes > 1024)
            return makeError(ErrorCode::Invalid, "no key of that kind is derived");
        Algorithm hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
        if (!hmac.handle) return makeError(ErrorCode::Unsupported, "no HMAC-SHA1 here");
        std::string key(keyBytes, '\0');
        if (!succeeded(BCryptDeriveKeyPBKDF2(hmac.handle, bytes(password), length(password),
                                             bytes(salt), length(salt), iterations, bytes(key),
                                             length(key), 0)))
            return makeError(ErrorCode::Failed, "the key derivation failed");
        return key;
    }

    Result<std::string> open(std::string_view key, std::string_view nonce, std::string_view aad,
                             std::string_view sealed) override {
        if (key.size() != kKeyBytes)
            return makeError(ErrorCode::Invalid, "the key is not 32 bytes");
        if (sealed.size() < kTagBytes) return makeError(ErrorCode::Invalid, "shorter than its tag");
        if (nonce.empty() || nonce.size() > 128)
            return makeError(ErrorCode::Unsupported, "a nonce of this length is not used");
        std::string_view body = sealed.substr(0, sealed.size() - kTagBytes);
        std::string tag(sealed.substr(body.size()));
        Algorithm aes(BCRYPT_AES_ALGORITHM, 0);
        Key k;
        if (nonce.size() == kCngNonceBytes) {
            if (!makeKey(aes, BCRYPT_CHAIN_MODE_GCM, key, k))
                return makeError(ErrorCode::Unsupported, "no AES-GCM here");
            BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = authInfo(nonce, aad, tag);
            std::string plain(body.size(), '\0');
            ULONG done = 0;
            NTSTATUS status = BCryptDecrypt(
                k.handle, body.empty() ? nullptr : bytes(body), length(body), &info, nullptr, 0,
                plain.empty() ? nullptr : bytes(plain), length(plain), &done, 0);
            if (status == static_cast<NTSTATUS>(0xC000A002L))  // STATUS_AUTH_TAG_MISMATCH
                return makeError(ErrorCode::WrongPassword, "the key does not open it");
            if (!succeeded(status)) return makeError(ErrorCode::Failed, "the cipher failed");
            plain.resize(done);
            return plain;
        }
        if (!makeKey(aes, BCRYPT_CHAIN_MODE_ECB, key, k))
            return makeError(ErrorCode::Unsupported, "no AES here");
        ManualGcm gcm(k);
        std::array<uint8_t, kBlock> expected{};
        if (!gcm.init(nonce) || !gcm.tag(aad, body, expected))
            return makeError(ErrorCode::Failed, "the cipher failed");
        uint8_t difference = 0;
        for (size_t i = 0; i < kBlock; ++i)
            difference |= static_cast<uint8_t>(expected[i] ^ static_cast<uint8_t>(tag[i]));
        if (difference) return makeError(ErrorCode::WrongPassword, "the key does not open it");
        std::string plain(body);
        if (!gcm.crypt(plain)) return makeError(ErrorCode::Failed, "the cipher failed");
        return plain;
    }

    Result<std::string> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                             std::string_view plain) override {
        if (key.size() != kKeyBytes)
            return makeError(ErrorCode::Invalid, "the key is not 32 bytes");
        if (nonce.empty() || nonce.size() > 128)
            return makeError(ErrorCode::Unsupported, "a nonce of this length is not used");
        Algorithm aes(BCRYPT_AES_ALGORITHM, 0);
        Key k;
        if (nonce.size() == kCngNonceBytes) {
            if (!makeKey(aes, BCRYPT_CHAIN_MODE_GCM, key, k))
                return makeError(ErrorCode::Unsupported, "no AES-GCM here");
            std::string tag(kTagBytes, '\0');
            BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = authInfo(nonce, aad, tag);
            std::string out(plain.size(), '\0');
            ULONG done = 0;
            if (!succeeded(BCryptEncrypt(
                    k.handle, plain.empty() ? nullptr : bytes(plain), length(plain), &info, nullptr,
                    0, out.empty() ? nullptr : bytes(out), length(out), &done, 0)))
                return makeError(ErrorCode::Failed, "the cipher failed");
            out.resize(done);
            return out + tag;
        }
        if (!makeKey(aes, BCRYPT_CHAIN_MODE_ECB, key, k))
            return makeError(ErrorCode::Unsupported, "no AES here");
        ManualGcm gcm(k);
        std::string out(plain);
        std::array<uint8_t, kBlock> tag{};
        if (!gcm.init(nonce) || !gcm.crypt(out) || !gcm.tag(aad, out, tag))
            return makeError(ErrorCode::Failed, "the cipher failed");
        out.append(reinterpret_cast<const char*>(tag.data()), tag.size());
        return out;
    }
};

}  // namespace

std::unique_ptr<GcmCipher> makeSystemGcmCipher() { return std::make_unique<CngGcmCipher>(); }

}  // namespace korvan
