#include "core/store/sealed_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/base/gbk.h"

namespace korvan {
namespace {

// Argon2id's smallest memory and one pass: each unlock takes well under a
// millisecond, so a test may derive a key once per byte of a file.
constexpr KdfParams kFast{1, 8};

std::string sealFast(std::string_view document, std::string_view password) {
    auto sealed = sealEnvelope(document, password, kFast);
    EXPECT_TRUE(sealed) << sealed.error().detail;
    return sealed ? sealed.value() : std::string();
}

// Unlock and open in one, the way a reader of the file goes.
Result<std::string> read(std::string_view bytes, std::string_view password) {
    auto key = unlockEnvelope(bytes, password);
    if (!key) return key.error();
    return openEnvelope(bytes, key.value());
}

ErrorCode codeOf(const Result<std::string>& result) {
    return result ? ErrorCode::Failed : result.error().code;
}

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

TEST(SealedEnvelope, RoundTripsDocumentsAndPasswords) {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
    const std::string documents[] = {"",
                                     gbk("<主机参数>\r\n\t<IP1>127.0.0.11</IP1>\r\n</主机参数>"),
                                     allBytes, std::string(70000, 'x')};
    const std::string passwords[] = {"", "secret", gbk("密码 with spaces "),
                                     std::string("a\0b", 3)};
    for (const auto& document : documents) {
        for (const auto& password : passwords) {
            std::string sealed = sealFast(document, password);
            EXPECT_TRUE(isSealed(sealed));
            auto back = read(sealed, password);
            ASSERT_TRUE(back) << back.error().detail;
            EXPECT_EQ(back.value(), document);
        }
    }
}

// The parameters every save writes: 256 MiB in one piece must be found in
// the 32-bit product's address space too (this test also runs under Wine).
TEST(SealedEnvelope, RoundTripsWithTheDefaultParameters) {
    auto sealed = sealEnvelope("document", "pw");
    ASSERT_TRUE(sealed) << sealed.error().detail;
    auto back = read(sealed.value(), "pw");
    ASSERT_TRUE(back) << back.error().detail;
    EXPECT_EQ(back.value(), "document");
}

TEST(SealedEnvelope, TwoSealsOfOneDocumentDiffer) {
    // A fresh salt, key and nonces each time: equal files would show that
    // two saves held the same text.
    EXPECT_NE(sealFast("same", "pw"), sealFast("same", "pw"));
}

TEST(SealedEnvelope, RefusesAWrongPassword) {
    std::string sealed = sealFast("document", "correct horse");
    for (std::string_view wrong : {"", "correct hors", "correct horse ", "Correct horse"}) {
        auto key = unlockEnvelope(sealed, wrong);
        ASSERT_FALSE(key) << wrong;
        EXPECT_EQ(key.error().code, ErrorCode::WrongPassword) << wrong;
    }
}

TEST(SealedEnvelope, RefusesTheKeyOfAnotherFile) {
    std::string first = sealFast("first", "pw");
    std::string second = sealFast("second", "pw");
    auto key = unlockEnvelope(first, "pw");
    ASSERT_TRUE(key);
    EXPECT_EQ(codeOf(openEnvelope(second, key.value())), ErrorCode::Damaged);
}

TEST(SealedEnvelope, RefusesEveryFlippedByte) {
    std::string sealed = sealFast(gbk("<主机参数/>"), "pw");
    auto goodKey = unlockEnvelope(sealed, "pw");
    ASSERT_TRUE(goodKey);
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        for (unsigned char flip : {0x01, 0x80}) {
            std::string bad = sealed;
            bad[at] = static_cast<char>(bad[at] ^ flip);
            EXPECT_FALSE(read(bad, "pw")) << "byte " << at << " ^ " << int{flip};
            // Even with the right key in hand, a changed header byte is
            // refused: the whole header is the payload's associated data.
            EXPECT_FALSE(openEnvelope(bad, goodKey.value())) << "byte " << at << " ^ " << int{flip};
        }
    }
}

TEST(SealedEnvelope, RefusesEveryTruncationAsDamaged) {
    std::string sealed = sealFast("a short document", "pw");
    for (std::size_t length = 0; length < sealed.size(); ++length) {
        auto result = read(std::string_view(sealed).substr(0, length), "pw");
        ASSERT_FALSE(result) << length;
        EXPECT_EQ(result.error().code, ErrorCode::Damaged) << length;
    }
}

TEST(SealedEnvelope, RefusesUnknownVersionsMethodsAndSlotTypes) {
    const std::string sealed = sealFast("doc", "pw");
    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
    } cases[] = {{"format version", 8, 2}, {"key derivation", 9, 2}, {"slot type", 35, 3}};
    for (const auto& c : cases) {
        std::string changed = sealed;
        changed[c.at] = static_cast<char>(c.value);
        EXPECT_EQ(codeOf(read(changed, "pw")), ErrorCode::UnknownVersion) << c.what;
    }
}

TEST(SealedEnvelope, RefusesParametersOverTheCapBeforeAnyWork) {
    const std::string sealed = sealFast("doc", "pw");
    // Four billion passes over 8 KiB would run for hours if derivation
    // started before the check; 4 TiB would fail only as out of memory.
    struct Case {
        std::uint32_t ops;
        std::uint32_t memKib;
    } cases[] = {{kMaxOpsLimit + 1, 8}, {0xFFFFFFFF, 8}, {1, kMaxMemLimitKib + 1}, {1, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        std::string hostile = sealed;
        putU32(hostile, 10, c.ops);
        putU32(hostile, 14, c.memKib);
        auto key = unlockEnvelope(hostile, "pw");
        ASSERT_FALSE(key) << c.ops << " " << c.memKib;
        EXPECT_EQ(key.error().code, ErrorCode::OverLimit) << c.ops << " " << c.memKib;
        auto fromHeader = unlockHeader(hostile.substr(0, 35 + 3 + 72), "pw");
        ASSERT_FALSE(fromHeader);
        EXPECT_EQ(fromHeader.error().code, ErrorCode::OverLimit);
    }
    // Below Argon2id's minimum is no valid file either.
    std::string tiny = sealed;
    putU32(tiny, 10, 0);
    EXPECT_EQ(codeOf(read(tiny, "pw")), ErrorCode::Damaged);

    auto refused = sealEnvelope("doc", "pw", {kMaxOpsLimit + 1, 8});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::Invalid);
}

// A header of several slots, as the layout allows: each password slot
// opens the file alone through both ways in (the whole file, the header a
// store keeps), and a system slot opens nothing. Two envelopes sealed with
// the same salt, file key and slot nonce under two passwords give two
// password slots for one key; their bytes 0-33, the slots' associated data,
// are the same.
TEST(SealedEnvelope, EveryPasswordSlotOfAHeaderOpensTheFile) {
    SealRandomness fixed{};
    for (std::size_t i = 0; i < kFileKeySize; ++i)
        fixed.fileKey[i] = static_cast<unsigned char>(0x40 + i);
    auto alice = sealWithRandomness("doc", "alice", kFast, fixed);
    auto bob = sealWithRandomness("doc", "bob", kFast, fixed);
    ASSERT_TRUE(alice && bob);
    auto key = unlockEnvelope(alice.value(), "alice");
    ASSERT_TRUE(key);
    constexpr std::size_t kSlotsAt = 35;
    constexpr std::size_t kSlotSize = 3 + 72;
    const std::string prefix = alice.value().substr(0, kSlotsAt - 1);
    const std::string aliceSlot = alice.value().substr(kSlotsAt, kSlotSize);
    const std::string bobSlot = bob.value().substr(kSlotsAt, kSlotSize);
    const std::string systemSlot = std::string("\x02\x03\x00", 3) + "abc";
    auto header = [&](std::initializer_list<std::string> slots) {
        std::string out = prefix + static_cast<char>(slots.size());
        for (const auto& slot : slots) out += slot;
        return out;
    };
    const std::string document = gbk("<主机参数>两个口令</主机参数>");
    struct Case {
        std::string header;
        std::vector<std::string_view> opens;
    } cases[] = {
        {header({aliceSlot, bobSlot}), {"alice", "bob"}},
        {header({bobSlot, aliceSlot}), {"alice", "bob"}},
        {header({systemSlot, bobSlot}), {"bob"}},
        {header({systemSlot}), {}},
    };
    for (const auto& c : cases) {
        auto sealed = sealWithHeader(c.header, key.value(), document);
        ASSERT_TRUE(sealed) << sealed.error().detail;
        for (std::string_view password : {"alice", "bob", "carol"}) {
            const bool opens = std::find(c.opens.begin(), c.opens.end(), password) != c.opens.end();
            auto back = read(sealed.value(), password);
            EXPECT_EQ(back.ok(), opens) << password << " of " << c.opens.size();
            if (back) EXPECT_EQ(back.value(), document);
            if (!opens) EXPECT_EQ(codeOf(back), ErrorCode::WrongPassword) << password;
            auto fromHeader = unlockHeader(c.header, password);
            EXPECT_EQ(fromHeader.ok(), opens) << password << " of " << c.opens.size();
            if (fromHeader) EXPECT_TRUE(keyOpens(sealed.value(), fromHeader.value()));
        }
    }
}

TEST(SealedEnvelope, TellsSealedFilesFromLegacyOnes) {
    const std::string sealed = sealFast("doc", "pw");
    EXPECT_TRUE(isSealed(sealed.substr(0, 8)));
    EXPECT_FALSE(isSealed(sealed.substr(0, 7)));
    for (std::string_view legacy : {"", "8B,11,80,B6,B2,", "8b1180", ",,,,,,,,,"}) {
        EXPECT_FALSE(isSealed(legacy)) << legacy;
        EXPECT_EQ(codeOf(read(legacy, "pw")), ErrorCode::Damaged) << legacy;
    }
}

// tests/data/seal/known_answer.bin was sealed from these inputs. The same
// bytes must come out on every platform and in every later build: a
// difference means the file format changed.
TEST(SealedEnvelope, MatchesTheKnownAnswerFile) {
    SealRandomness fixed;
    for (std::size_t i = 0; i < kSaltSize; ++i) fixed.salt[i] = static_cast<unsigned char>(i);
    for (std::size_t i = 0; i < kFileKeySize; ++i)
        fixed.fileKey[i] = static_cast<unsigned char>(0x40 + i);
    for (std::size_t i = 0; i < kNonceSize; ++i) {
        fixed.slotNonce[i] = static_cast<unsigned char>(0xA0 + i);
        fixed.payloadNonce[i] = static_cast<unsigned char>(0xD0 + i);
    }
    const std::string document =
        gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<主机参数>\r\n\t<Count>0</Count>"
            "\r\n</主机参数>");
    auto sealed = sealWithRandomness(document, gbk("口令pw"), {2, 64}, fixed);
    ASSERT_TRUE(sealed) << sealed.error().detail;

    std::ifstream in(std::filesystem::path(KORVAN_TEST_DATA) / "seal" / "known_answer.bin",
                     std::ios::binary);
    ASSERT_TRUE(in);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(sealed.value(), expected);

    auto back = read(expected, gbk("口令pw"));
    ASSERT_TRUE(back) << back.error().detail;
    EXPECT_EQ(back.value(), document);
}

}  // namespace
}  // namespace korvan
