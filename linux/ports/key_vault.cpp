#include "core/ports/key_vault.h"

namespace korvan {
namespace {

// This build keeps no key for the user: every file opens by its password.
class AbsentKeyVault final : public KeyVault {
public:
    Result<void> available() override {
        return makeError(ErrorCode::Unsupported, "this build keeps no key on the computer");
    }
    Result<void> store(std::string_view, std::span<const unsigned char, kKeySize>) override {
        return available();
    }
    bool fetch(std::string_view, std::span<unsigned char, kKeySize>) override { return false; }
    Result<void> forget(std::string_view) override { return {}; }
};

}  // namespace

std::unique_ptr<KeyVault> makeSystemKeyVault() { return std::make_unique<AbsentKeyVault>(); }

}  // namespace korvan
