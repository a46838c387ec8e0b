// The Windows key vault under the test user's own registry hive: keys
// sealed with the user's data protection and bound to their file id.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/ports/key_vault.h"

namespace korvan {
namespace {

using Key = std::array<unsigned char, KeyVault::kKeySize>;

const wchar_t kVaultKey[] = L"Software\\Korvan3389\\RememberedKeys";

Key keyOf(unsigned char seed) {
    Key k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(seed + i * 5);
    return k;
}

// Ids unique to this run, so that runs in one prefix never meet.
std::string freshId(char last) {
    char id[33];
    snprintf(id, sizeof id, "%08lx%08lx00000000000000%c%c", GetCurrentProcessId(), GetTickCount(),
             last, last);
    return id;
}

std::string rawValue(const std::string& id) {
    std::wstring name(id.begin(), id.end());
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kVaultKey, name.c_str(), RRF_RT_REG_BINARY, nullptr,
                     nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::string bytes(size, '\0');
    RegGetValueW(HKEY_CURRENT_USER, kVaultKey, name.c_str(), RRF_RT_REG_BINARY, nullptr,
                 bytes.data(), &size);
    return bytes;
}

void setRawValue(const std::string& id, const std::string& bytes) {
    std::wstring name(id.begin(), id.end());
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kVaultKey, name.c_str(), REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}

class WinKeyVaultTest : public ::testing::Test {
protected:
    void TearDown() override {
        (void)vault->forget(first);
        (void)vault->forget(second);
    }
    std::unique_ptr<KeyVault> vault = makeSystemKeyVault();
    std::string first = freshId('a');
    std::string second = freshId('b');
};

TEST_F(WinKeyVaultTest, KeepsOneKeyPerFileUntilForgotten) {
    ASSERT_TRUE(vault->available().ok());
    ASSERT_TRUE(vault->store(first, keyOf(1)).ok());
    ASSERT_TRUE(vault->store(second, keyOf(2)).ok());
    Key out{};
    ASSERT_TRUE(makeSystemKeyVault()->fetch(first, out));
    EXPECT_EQ(out, keyOf(1));
    ASSERT_TRUE(vault->fetch(second, out));
    EXPECT_EQ(out, keyOf(2));
    // What the registry holds is sealed: the key's bytes are not in it.
    std::string sealed = rawValue(first);
    Key k = keyOf(1);
    EXPECT_EQ(sealed.find(std::string(k.begin(), k.end())), std::string::npos);

    ASSERT_TRUE(vault->store(first, keyOf(3)).ok());
    ASSERT_TRUE(vault->fetch(first, out));
    EXPECT_EQ(out, keyOf(3));

    ASSERT_TRUE(vault->forget(first).ok());
    EXPECT_FALSE(vault->fetch(first, out));
    EXPECT_TRUE(vault->fetch(second, out));
    EXPECT_TRUE(vault->forget(first).ok());
}

TEST_F(WinKeyVaultTest, ASealedKeyOpensOnlyUnderItsOwnFileAndIntact) {
    ASSERT_TRUE(vault->store(first, keyOf(7)).ok());
    std::string sealed = rawValue(first);
    ASSERT_FALSE(sealed.empty());
    Key out{};
    // Copied under another file's id: the id is sealed in, so it does not
    // open there.
    setRawValue(second, sealed);
    EXPECT_FALSE(vault->fetch(second, out));
    // Damaged anywhere: either nothing comes out or, where the byte was
    // one the system does not check (Wine lets some through), the right
    // key. Never a wrong one.
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string flipped = sealed;
        flipped[i] ^= 0x01;
        setRawValue(first, flipped);
        out = Key{};
        if (vault->fetch(first, out)) {
            ASSERT_EQ(out, keyOf(7)) << "byte " << i;
        }
    }
    // Cut short, or of the wrong type: nothing comes out.
    setRawValue(first, sealed.substr(0, sealed.size() / 2));
    EXPECT_FALSE(vault->fetch(first, out));
    std::wstring name(first.begin(), first.end());
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kVaultKey, name.c_str(), REG_SZ, L"x", 4),
              ERROR_SUCCESS);
    EXPECT_FALSE(vault->fetch(first, out));
    // And the original still opens where it belongs.
    setRawValue(first, sealed);
    ASSERT_TRUE(vault->fetch(first, out));
    EXPECT_EQ(out, keyOf(7));
}

TEST_F(WinKeyVaultTest, IdsThatAreNotFileIdsAreRefused) {
    Key out{};
    for (const char* bad : {"", "ABCDEF", "..\\x", "00112233445566778899aabbccddeefg"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(vault->store(bad, keyOf(1)).ok());
        EXPECT_FALSE(vault->fetch(bad, out));
    }
}

}  // namespace
}  // namespace korvan
