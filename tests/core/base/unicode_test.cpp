/*
 * Checks the strict UTF-8 reader and the UTF-16 converters against tables of cases. A UTF-8 case
 * is either valid or not, and a valid one must decode to the given UTF-16 and encode back to its
 * own bytes. A UTF-16 case gives a strict result, null when a surrogate is unpaired, and a lenient
 * one that puts U+FFFD (EF BF BD) in place of each bad unit. littleEndian turns code units into
 * UTF-16LE bytes, so the byte-level functions share the same tables.
 */
#include "core/base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace korvan {
namespace {

using namespace std::string_view_literals;

struct Utf8Case {
    const char* what;
    std::string_view bytes;
    bool valid;
    std::u16string utf16;  // when valid
};

// The valid cases sit at the edges of each sequence length and on both sides of the surrogate gap.
// The invalid ones are overlongs, encoded surrogates, values above U+10FFFF, impossible lead
// bytes, and sequences that are cut short or broken by a byte that is not a continuation.
const Utf8Case kUtf8Cases[] = {
    {"empty", ""sv, true, u""},
    {"ascii with a zero byte", "a\0b"sv, true, std::u16string(u"a\0b", 3)},
    {"two-byte lowest", "\xC2\x80"sv, true, u"\u0080"},
    {"three-byte lowest", "\xE0\xA0\x80"sv, true, u"\u0800"},
    {"chinese", "主机"sv, true, u"主机"},
    {"last before surrogates", "\xED\x9F\xBF"sv, true, u"\uD7FF"},
    {"first after surrogates", "\xEE\x80\x80"sv, true, u"\uE000"},
    {"byte-order mark as a character", "\xEF\xBB\xBFx"sv, true, u"\uFEFFx"},
    {"noncharacter U+FFFF", "\xEF\xBF\xBF"sv, true, u"\uFFFF"},
    {"four-byte lowest", "\xF0\x90\x80\x80"sv, true, u"\U00010000"},
    {"emoji", "\xF0\x9F\x98\x80"sv, true, u"\U0001F600"},
    {"highest code point", "\xF4\x8F\xBF\xBF"sv, true, u"\U0010FFFF"},
    {"overlong slash, two bytes", "\xC0\xAF"sv, false, u""},
    {"overlong, lead C1", "\xC1\xBF"sv, false, u""},
    {"overlong, three bytes", "\xE0\x9F\xBF"sv, false, u""},
    {"overlong, four bytes", "\xF0\x8F\xBF\xBF"sv, false, u""},
    {"high surrogate", "\xED\xA0\x80"sv, false, u""},
    {"low surrogate", "\xED\xBF\xBF"sv, false, u""},
    {"surrogate pair as CESU-8", "\xED\xA0\xBD\xED\xB8\x80"sv, false, u""},
    {"above U+10FFFF", "\xF4\x90\x80\x80"sv, false, u""},
    {"lead F5", "\xF5\x80\x80\x80"sv, false, u""},
    {"lead FF", "\xFF"sv, false, u""},
    {"lone continuation byte", "a\x80"sv, false, u""},
    {"truncated two-byte at the end", "a\xC3"sv, false, u""},
    {"truncated three-byte at the end", "\xE4\xB8"sv, false, u""},
    {"truncated four-byte at the end", "\xF0\x9F\x98"sv, false, u""},
    {"truncated, then ascii", "\xE4\xB8x"sv, false, u""},
    {"continuation replaced by a lead", "\xE4\xC2\x80"sv, false, u""},
};

TEST(Unicode, Utf8IsReadStrictly) {
    for (const auto& c : kUtf8Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        auto utf16 = utf8ToUtf16(c.bytes);
        // ASSERT ends this case when validity disagrees, so *utf16 below is never read from an
        // empty optional.
        ASSERT_EQ(utf16.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(*utf16, c.utf16);
        // Back again gives the same bytes: the writer and the reader agree.
        EXPECT_EQ(utf16ToUtf8(*utf16), std::string(c.bytes));
    }
}

TEST(Unicode, SequenceLengthFollowsTheLeadByteOnly) {
    // The length comes from the lead byte alone: 0xC0 gives 2 even though nothing valid starts
    // with it, while continuation bytes 0x80 to 0xBF and bytes from 0xF8 up give 1.
    const std::pair<unsigned char, std::size_t> cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 1}, {0xFF, 1},
    };
    for (auto [lead, length] : cases) EXPECT_EQ(utf8SequenceLength(lead), length) << int(lead);
}

// UTF-16LE bytes built from units, so that the cases read as code units.
std::string littleEndian(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        // Low byte first: unit 0x0100 becomes the bytes 00 01, so it holds a zero byte without
        // being a zero unit.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

struct Utf16Case {
    const char* what;
    std::u16string units;
    std::optional<std::string> strict;
    std::string lenient;
};

// A lone surrogate of either kind becomes one U+FFFD in lenient form. A valid pair that follows a
// stray high surrogate still decodes, as the last case shows.
const Utf16Case kUtf16Cases[] = {
    {"empty", u"", "", ""},
    {"ascii and chinese", u"a主", "a主", "a主"},
    {"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"highest pair", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"byte-order mark kept", u"\xFEFFx", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"lone high at the end", u"a\xD800", std::nullopt, "a\xEF\xBF\xBD"},
    {"lone high before ascii", u"\xD800x", std::nullopt, "\xEF\xBF\xBDx"},
    {"lone low", u"\xDC00x", std::nullopt, "\xEF\xBF\xBDx"},
    {"pair reversed", u"\xDE00\xD83D", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"two highs then a low", u"\xD83D\xD83D\xDE00", std::nullopt, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
};

TEST(Unicode, Utf16IsDecodedStrictlyOrWithReplacements) {
    for (const auto& c : kUtf16Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16ToUtf8(c.units), c.strict);
        EXPECT_EQ(utf16LeToUtf8(littleEndian(c.units)), c.strict);
        EXPECT_EQ(utf16LeToUtf8Lenient(littleEndian(c.units)), c.lenient);
    }
}

TEST(Unicode, AnOddByteCountFailsStrictlyAndIsDroppedLeniently) {
    // Five bytes, that is two units plus half a unit at the end; strict decoding refuses them and
    // lenient decoding drops the odd byte.
    std::string bytes = littleEndian(u"ab") + "c";
    EXPECT_EQ(utf16LeToUtf8(bytes), std::nullopt);
    EXPECT_EQ(utf16LeToUtf8Lenient(bytes), "ab");
}

TEST(Unicode, Utf16LeEndsAtTheFirstAlignedZeroUnit) {
    // utf16LeUpToZero keeps the bytes before the first zero unit that starts at an even offset,
    // drops a trailing odd byte, and gives empty when the first unit is zero.
    const std::pair<std::string, std::string> cases[] = {
        {littleEndian(u"ab"), littleEndian(u"ab")},
        {littleEndian(std::u16string(u"ab\0cd", 5)), littleEndian(u"ab")},
        // U+0100 holds a zero byte, but not a zero unit.
        {littleEndian(u"\x0100\x0001"), littleEndian(u"\x0100\x0001")},
        {littleEndian(u"ab") + "c", littleEndian(u"ab")},
        {std::string("\0\0", 2), ""},
        {"", ""},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(utf16LeUpToZero(bytes), expected);
}

}  // namespace
}  // namespace korvan
