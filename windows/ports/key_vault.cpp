#include "core/ports/key_vault.h"

#include <windows.h>

#include <string>

#include "windows/ports/crypt32.h"

namespace korvan {
namespace {

// Each remembered key is one REG_BINARY value under this key of the user's
// own hive, named by the file id, holding what CryptProtectData made of the
// 32 key bytes. The hive roams with the user's profile; the sealed bytes
// open only for the same user on the same computer (or a domain's recovery
// agent), which is the whole point of remembering here.
constexpr const wchar_t* kVaultKey = L"Software\\Korvan3389\\RememberedKeys";

constexpr const wchar_t* kDescription = L"Korvan3389 Remote.db key";

// A file id is the envelope's salt in hex; anything else is not ours and
// must not become a value name (a backslash or an empty name would address
// something else).
bool validId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::wstring valueName(std::string_view id) { return std::wstring(id.begin(), id.end()); }

DATA_BLOB blobOf(const void* data, size_t size) {
    DATA_BLOB b;
    b.cbData = static_cast<DWORD>(size);
    b.pbData = static_cast<BYTE*>(const_cast<void*>(data));
    return b;
}

Error systemError(const char* what, DWORD code) {
    return makeError(ErrorCode::Failed,
                     std::string(what) + " failed (error " + std::to_string(code) + ")");
}

class WinKeyVault final : public KeyVault {
public:
    Result<void> available() override {
        if (!crypt32().protect || !crypt32().unprotect)
            return makeError(ErrorCode::Unsupported, "CryptProtectData is not available");
        return {};
    }

    Result<void> store(std::string_view fileId,
                       std::span<const unsigned char, kKeySize> key) override {
        if (auto ok = available(); !ok) return ok;
        if (!validId(fileId)) return makeError(ErrorCode::Invalid, "not a file id");
        DATA_BLOB in = blobOf(key.data(), key.size());
        // The file id is sealed in as extra entropy: a value copied under
        // another file's name does not unseal, so one remembered file
        // cannot stand in for another.
        DATA_BLOB entropy = blobOf(fileId.data(), fileId.size());
        DATA_BLOB out{0, nullptr};
        // No UI: the key is sealed for the user as they are, never behind a
        // prompt that a window test or a locked session could not answer.
        if (!crypt32().protect(&in, kDescription, &entropy, nullptr, nullptr,
                               CRYPTPROTECT_UI_FORBIDDEN, &out))
            return systemError("CryptProtectData", GetLastError());
        HKEY vault = nullptr;
        LSTATUS status =
            RegCreateKeyExW(HKEY_CURRENT_USER, kVaultKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_SET_VALUE, nullptr, &vault, nullptr);
        if (status == ERROR_SUCCESS) {
            status = RegSetValueExW(vault, valueName(fileId).c_str(), 0, REG_BINARY, out.pbData,
                                    out.cbData);
            RegCloseKey(vault);
        }
        LocalFree(out.pbData);
        if (status != ERROR_SUCCESS)
            return systemError("writing the remembered key", static_cast<DWORD>(status));
        return {};
    }

    bool fetch(std::string_view fileId, std::span<unsigned char, kKeySize> into) override {
        if (!available() || !validId(fileId)) return false;
        HKEY vault = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kVaultKey, 0, KEY_QUERY_VALUE, &vault) !=
            ERROR_SUCCESS)
            return false;
        std::wstring name = valueName(fileId);
        DWORD type = 0;
        DWORD size = 0;
        std::string sealed;
        bool read = RegQueryValueExW(vault, name.c_str(), nullptr, &type, nullptr, &size) ==
                        ERROR_SUCCESS &&
                    type == REG_BINARY && size > 0 && size <= 64 * 1024;
        if (read) {
            sealed.resize(size);
            read =
                RegQueryValueExW(vault, name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(sealed.data()), &size) == ERROR_SUCCESS &&
                size == sealed.size();
        }
        RegCloseKey(vault);
        if (!read) return false;
        DATA_BLOB in = blobOf(sealed.data(), sealed.size());
        DATA_BLOB entropy = blobOf(fileId.data(), fileId.size());
        DATA_BLOB out{0, nullptr};
        if (!crypt32().unprotect(&in, nullptr, &entropy, nullptr, nullptr,
                                 CRYPTPROTECT_UI_FORBIDDEN, &out))
            return false;
        bool fits = out.cbData == kKeySize;
        if (fits) CopyMemory(into.data(), out.pbData, kKeySize);
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return fits;
    }

    Result<void> forget(std::string_view fileId) override {
        if (!validId(fileId)) return {};
        HKEY vault = nullptr;
        LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kVaultKey, 0, KEY_SET_VALUE, &vault);
        if (status == ERROR_FILE_NOT_FOUND) return {};
        if (status != ERROR_SUCCESS)
            return systemError("opening the remembered keys", static_cast<DWORD>(status));
        status = RegDeleteValueW(vault, valueName(fileId).c_str());
        RegCloseKey(vault);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return systemError("forgetting the remembered key", static_cast<DWORD>(status));
        return {};
    }
};

}  // namespace

std::unique_ptr<KeyVault> makeSystemKeyVault() { return std::make_unique<WinKeyVault>(); }

}  // namespace korvan
