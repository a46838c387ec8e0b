#include "core/base/ascii.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

// 0xB0 0x41 is one GBK character whose second byte is "A".
TEST(AsciiLower, FoldsOnlyLettersAndGbkLeavesSecondBytesAlone) {
    EXPECT_EQ(asciiLower("AZaz@[`{09 \xC3\x89"), "azaz@[`{09 \xC3\x89");
    EXPECT_EQ(asciiLower("\xB0\x41"), "\xB0\x61");
    EXPECT_EQ(gbkAsciiLower("AB\xB0\x41"
                            "C\x81Z"),
              "ab\xB0\x41"
              "c\x81Z");
    // A lead byte at the end has no second byte to keep.
    EXPECT_EQ(gbkAsciiLower("Q\xFE"), "q\xFE");
    EXPECT_TRUE(equalsIgnoringAsciiCase("Full Address", "full address"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("full address", "full addres"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC9", "\xE9"));  // only ASCII folds
}

TEST(TrimBlanks, CutsSpaceTabCrLfAtBothEndsOnly) {
    EXPECT_EQ(trimBlanks(" \t\r\na b\r\n "), "a b");
    EXPECT_EQ(trimBlanks(" \t "), "");
    EXPECT_EQ(trimBlanks("\va\f"), "\va\f");
    EXPECT_EQ(trimBlanks("\xA1\xA1x"), "\xA1\xA1x");  // the full-width blank stays
}

TEST(ParsePort, TakesOneToFiveDigitsValuedOneTo65535) {
    const struct {
        const char* text;
        std::optional<uint16_t> port;
    } cases[] = {
        {"1", 1},   {"3389", 3389}, {"65535", 65535}, {"03389", 3389},
        {"0", {}},  {"65536", {}},  {"99999", {}},    {"003389", {}},
        {"", {}},   {" 3389", {}},  {"3389 ", {}},    {"+3389", {}},
        {"-1", {}}, {"0x10", {}},   {"33 89", {}},    {"4294970685", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePort(c.text), c.port) << c.text;
}

TEST(DecodeHex, ReadsPairsOfEitherCaseAndRefusesTheRest) {
    EXPECT_EQ(decodeHex(""), "");
    EXPECT_EQ(decodeHex("000aFFa0"), std::string("\x00\x0A\xFF\xA0", 4));
    EXPECT_EQ(decodeHex("0a0"), std::nullopt);
    EXPECT_EQ(decodeHex("0g"), std::nullopt);
    EXPECT_EQ(decodeHex("g0"), std::nullopt);
    EXPECT_EQ(decodeHex(" 0"), std::nullopt);
}

TEST(EscapeAsciiControls, WritesC0AndDelAsHexAndKeepsCharacters) {
    EXPECT_EQ(escapeAsciiControls(std::string("a\x00\x1f\x7f\r\nb", 7)),
              "a\\x00\\x1f\\x7f\\x0d\\x0ab");
    // GBK and UTF-8 characters pass whole; 0x80..0x9F are not C0 controls.
    EXPECT_EQ(escapeAsciiControls("\xB0\x40\xC2\x85 "), "\xB0\x40\xC2\x85 ");
    EXPECT_EQ(hexEscape(0xAB), "\\xab");
}

TEST(XmlEscape, EscapesMarkupAndKeepsGbkCharactersWhole) {
    EXPECT_EQ(xmlEscapeGbk("\"'&<>"), "&quot;&apos;&amp;&lt;&gt;");
    // 0x81 takes the next byte with it unchanged, even a "<".
    EXPECT_EQ(xmlEscapeGbk("\x81<<"), "\x81<&lt;");
    // A lead byte at the end is given a blank for its second byte.
    EXPECT_EQ(xmlEscapeGbk("a\xB0"), "a\xB0 ");
    // UTF-8: every byte on its own, the apostrophe kept.
    EXPECT_EQ(xmlEscapeUtf8("\"'&<>"), "&quot;'&amp;&lt;&gt;");
    EXPECT_EQ(xmlEscapeUtf8("\xE4\xB8\x80<"), "\xE4\xB8\x80&lt;");
}

}  // namespace
}  // namespace korvan
