/*
 * Wraps the system data-protection calls, reached through crypt32(), behind the Protection port.
 * Each call first checks that the function was found, rejects input whose size a DWORD cannot
 * hold, and points a DATA_BLOB at the caller's bytes without copying them. The output the system
 * allocates is copied into a string and then freed.
 */
#include "core/ports/protection.h"

#include <windows.h>

#include <string>

#include "windows/ports/crypt32.h"

namespace korvan {
namespace {

// Copies the output and frees it the way the API asks (LocalFree).
std::string takeBlob(DATA_BLOB& out) {
    // The copy is made before LocalFree, so the returned string owns its bytes.
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

DATA_BLOB input(std::string_view data) {
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(data.size());
    // DATA_BLOB's pointer is non-const, hence the cast; the view must stay valid until the call
    // returns.
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(data.data()));
    return in;
}

class WinProtection final : public Protection {
public:
    Result<std::string> protect(std::string_view data, std::u16string_view description) override {
        if (!crypt32().protect)
            return makeError(ErrorCode::Unsupported, "CryptProtectData is not available");
        // cbData is a DWORD, so a larger size would be truncated by the cast in input().
        if (data.size() > 0xFFFFFFFFu) return makeError(ErrorCode::Invalid, "too much data");
        DATA_BLOB in = input(data);
        DATA_BLOB out{0, nullptr};
        // Each char16_t widens to one wchar_t, which is 16 bits on Windows.
        std::wstring name(description.begin(), description.end());
        if (!crypt32().protect(&in, name.c_str(), nullptr, nullptr, nullptr, 0, &out))
            return makeError(ErrorCode::Failed, "CryptProtectData failed (error " +
                                                    std::to_string(GetLastError()) + ")");
        return takeBlob(out);
    }

    Result<std::string> unprotect(std::string_view protectedData) override {
        if (!crypt32().unprotect)
            return makeError(ErrorCode::Unsupported, "CryptUnprotectData is not available");
        if (protectedData.size() > 0xFFFFFFFFu)
            return makeError(ErrorCode::Invalid, "too much data");
        DATA_BLOB in = input(protectedData);
        DATA_BLOB out{0, nullptr};
        // A blob the system refuses to unprotect is reported as Format, not Failed.
        if (!crypt32().unprotect(&in, nullptr, nullptr, nullptr, nullptr, 0, &out))
            return makeError(ErrorCode::Format, "CryptUnprotectData failed (error " +
                                                    std::to_string(GetLastError()) + ")");
        return takeBlob(out);
    }
};

}  // namespace

std::unique_ptr<Protection> makeSystemProtection() { return std::make_unique<WinProtection>(); }

}  // namespace korvan
