// The Linux key vault against a real Secret Service (gnome-keyring on a
// private session bus) and against sessions that have none. The script
// beside this file starts each kind of session and runs one group here:
// KeyringVault.* inside a bus with an unlocked keyring, NoVault.* where
// there is no bus at all or a bus that offers no Secret Service.

#include "core/ports/key_vault.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace korvan {
namespace {

using Key = std::array<unsigned char, KeyVault::kKeySize>;

Key keyOf(unsigned char seed) {
    Key k;
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(seed + i * 7);
    return k;
}

// Ids as the envelope makes them: 32 lowercase hex digits.
const std::string kFirst = "00112233445566778899aabbccddeeff";
const std::string kSecond = "ffeeddccbbaa99887766554433221100";

TEST(KeyringVault, KeepsOneKeyPerFileUntilForgotten) {
    auto vault = makeSystemKeyVault();
    ASSERT_TRUE(vault->available().ok()) << vault->available().error().detail;

    ASSERT_TRUE(vault->store(kFirst, keyOf(1)).ok());
    ASSERT_TRUE(vault->store(kSecond, keyOf(2)).ok());
    Key out{};
    ASSERT_TRUE(vault->fetch(kFirst, out));
    EXPECT_EQ(out, keyOf(1));
    ASSERT_TRUE(vault->fetch(kSecond, out));
    EXPECT_EQ(out, keyOf(2));

    // Storing again replaces: a file re-remembered never yields its old key.
    ASSERT_TRUE(vault->store(kFirst, keyOf(3)).ok());
    ASSERT_TRUE(vault->fetch(kFirst, out));
    EXPECT_EQ(out, keyOf(3));

    ASSERT_TRUE(vault->forget(kFirst).ok());
    EXPECT_FALSE(vault->fetch(kFirst, out));
    // The other file's key stays, and forgetting twice is not an error.
    EXPECT_TRUE(vault->fetch(kSecond, out));
    EXPECT_TRUE(vault->forget(kFirst).ok());
    EXPECT_TRUE(vault->forget(kSecond).ok());
    EXPECT_FALSE(vault->fetch(kSecond, out));
}

TEST(KeyringVault, AKeyOutlivesTheVaultObject) {
    // What the program stored in one run, the next run finds.
    ASSERT_TRUE(makeSystemKeyVault()->store(kFirst, keyOf(9)).ok());
    Key out{};
    ASSERT_TRUE(makeSystemKeyVault()->fetch(kFirst, out));
    EXPECT_EQ(out, keyOf(9));
    EXPECT_TRUE(makeSystemKeyVault()->forget(kFirst).ok());
}

TEST(KeyringVault, IdsThatAreNotFileIdsAreRefused) {
    auto vault = makeSystemKeyVault();
    Key out{};
    for (const char* bad : {"", "ABCDEF", "00112233445566778899aabbccddeefg", "../x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(vault->store(bad, keyOf(1)).ok());
        EXPECT_FALSE(vault->fetch(bad, out));
    }
}

TEST(NoVault, SaysWhyAndKeepsNothing) {
    auto vault = makeSystemKeyVault();
    auto why = vault->available();
    ASSERT_FALSE(why.ok());
    EXPECT_EQ(why.error().code, ErrorCode::Unsupported);
    EXPECT_FALSE(why.error().detail.empty());
    EXPECT_FALSE(vault->store(kFirst, keyOf(1)).ok());
    Key out{};
    EXPECT_FALSE(vault->fetch(kFirst, out));
}

}  // namespace
}  // namespace korvan
