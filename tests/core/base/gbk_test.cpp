#include "core/base/gbk.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(Gbk, ConvertsBothWaysWithTheBytesOfCodePage936) {
    // "主机" in code page 936 is D6 F7 BB FA.
    EXPECT_EQ(utf8ToGbk("主机"), std::string("\xD6\xF7\xBB\xFA"));
    EXPECT_EQ(gbkToUtf8("\xD6\xF7\xBB\xFA"), std::string("主机"));
    EXPECT_EQ(gbkToUtf16("a\xD6\xF7"), std::u16string(u"a主"));
    EXPECT_EQ(utf16ToGbk(u"a主"), std::string("a\xD6\xF7"));
    EXPECT_EQ(utf8ToGbk(""), std::string());
}

TEST(Gbk, StrictFormsRefuseWhatHasNoCounterpart) {
    EXPECT_FALSE(utf8ToGbk("\xF0\x9F\x98\x80").has_value());  // an emoji has no GBK form
    EXPECT_FALSE(gbkToUtf8("\xD6").has_value());              // a lone lead byte
    EXPECT_FALSE(utf8ToGbk("\xC3").has_value());              // broken UTF-8
    // Bytes that some decoders let through are refused on every platform.
    EXPECT_FALSE(utf8ToGbk("\xC0\xAF").has_value());          // an overlong "/"
    EXPECT_FALSE(utf8ToGbk("\xED\xA0\x80").has_value());      // an encoded surrogate
    EXPECT_FALSE(utf8ToGbk("\xF4\x90\x80\x80").has_value());  // above U+10FFFF
}

TEST(Gbk, AFailedConversionLeavesTheNextOneRight) {
    // Converters are kept open between calls: a refused text must not leave
    // half a character behind for the text after it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(gbkToUtf8("a\xD6").has_value());
        EXPECT_EQ(gbkToUtf8("\xF7\xBB\xFA"), std::nullopt);
        EXPECT_EQ(gbkToUtf8("\xD6\xF7"), std::string("主"));
        EXPECT_FALSE(utf8ToGbk("\xE4\xB8").has_value());
        EXPECT_EQ(utf8ToGbk("\xBB"), std::nullopt);
        EXPECT_EQ(utf8ToGbk("x主"), std::string("x\xD6\xF7"));
        EXPECT_EQ(gbkToUtf16("plain ascii\x7F"), std::u16string(u"plain ascii\x7F"));
        EXPECT_EQ(gbkToUtf8("\x80"), std::string("\xE2\x82\xAC"));  // the euro sign
    }
}

TEST(Gbk, LenientFormsReplaceOnlyTheBadCharacter) {
    EXPECT_EQ(utf8ToGbkLenient("a\xF0\x9F\x98\x80主"), "a?\xD6\xF7");
    EXPECT_EQ(gbkToUtf8Lenient("a\xD6\xF7\xFF"), "a主\xEF\xBF\xBD");
    // A stray lead byte does not take the byte after it along.
    const std::pair<std::string_view, std::string_view> stray[] = {
        {"caf\xE9, ok", "caf\xEF\xBF\xBD, ok"},          // Latin-1 text
        {"\xD6\xF7\xD6,\xBB\xFA", "主\xEF\xBF\xBD,机"},  // between two characters
        {"x\xD6\x7F", "x\xEF\xBF\xBD\x7F"},
    };
    for (auto [in, out] : stray) EXPECT_EQ(gbkToUtf8Lenient(in), out) << in;
}

// UTF-16 (a process or file name) to GBK: a unit GBK lacks becomes "?",
// each half of a surrogate pair on its own.
TEST(Gbk, LenientUtf16KeepsWhatGbkHolds) {
    EXPECT_EQ(utf16ToGbkLenient(u"mstsc.exe"), "mstsc.exe");
    EXPECT_EQ(utf16ToGbkLenient(u"主éx"), "\xD6\xF7\xA8\xA6x");
    EXPECT_EQ(utf16ToGbkLenient(u"a\U0001F600主"), "a??\xD6\xF7");
    EXPECT_EQ(utf16ToGbkLenient(u"a\u0E01b"), "a?b");
}

}  // namespace
}  // namespace korvan
