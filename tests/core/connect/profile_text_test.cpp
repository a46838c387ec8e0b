/*
 * Tests the text helpers behind profiles: the fixed GBK template, MultiReplace for placeholder
 * substitution, and RandomInRange, RandomLetters and RandomDigits, which draw from a cycle
 * counter. FakeCycleCounter hands out exact readings and counts reads, so each expected random
 * value can be worked out by hand from the mixing formula. The profile-name test then checks the
 * letter and even-digit modes over many seeded readings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <regex>
#include <set>

#include "common/text_lines.h"
#include "core/base/gbk.h"
#include "core/connect/profile_template.h"
#include "core/connect/profile_text.h"
#include "fakes/fake_cycle_counter.h"

namespace korvan {
namespace {

using testing::crlfLines;

using testing::FakeCycleCounter;

TEST(ProfileTemplate, IsThirtyEightGbkLinesOf986Bytes) {
    const std::string& t = ProfileTemplate();
    // 986 bytes pins the exact template, including its GBK placeholders and CR LF separators.
    EXPECT_EQ(t.size(), 986u);
    auto l = crlfLines(t);
    ASSERT_EQ(l.size(), 38u);
    // Checks that the first line feed directly follows a carriage return.
    EXPECT_EQ(t.find('\n'), t.find("\r\n") + 1);  // no bare line feeds
    EXPECT_NE(t.back(), '\n');
    // Placeholders are wrapped in % signs and carry GBK labels, and are replaced whole by the
    // builder.
    EXPECT_EQ(l[0], gbk("screen mode id:i:%1窗口2全屏%"));
    EXPECT_EQ(l[18], gbk("password 51:b:%密码%"));
    EXPECT_EQ(l[25], gbk("drivestoredirect:s:%0不加载*加载%"));
    EXPECT_EQ(l[31], "alternate shell:s:");
    EXPECT_EQ(l[32], "shell working directory:s:");
    EXPECT_EQ(l[33], "gatewayhostname:s:");
    EXPECT_EQ(l[37], "promptcredentialonce:i:1");
}

// One MultiReplace case: the input, the placeholder and value pairs in the order they are applied,
// and the expected result.
struct ReplaceCase {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string expected;
};

TEST(MultiReplace, Cases) {
    // Pairs run in order over the whole text. Each pair scans left to right without overlap and
    // ignores the case of letters. A later pair sees what earlier ones inserted, but a pair never
    // rescans its own output.
    const std::vector<ReplaceCase> cases = {
        {"every occurrence", "a%x%b%x%", {{"%x%", "1"}}, "a1b1"},
        {"letters match in any case", "%Ab%-%aB%", {{"%ab%", "v"}}, "v-v"},
        {"matches do not overlap", "aaa", {{"aa", "b"}}, "ba"},
        {"inserted text is not rescanned by its own pair", "%x%", {{"%x%", "%x%%x%"}}, "%x%%x%"},
        {"a later pair acts on earlier values",
         "%u%",
         {{"%u%", "<%p%>"}, {"%p%", "secret"}},
         "<secret>"},
        {"an earlier pair does not see later values", "%p%", {{"%u%", "x"}, {"%p%", "%u%"}}, "%u%"},
        {"empty placeholder changes nothing", "abc", {{"", "x"}}, "abc"},
        {"text shorter than placeholder", "%a", {{"%ab%", "x"}}, "%a"},
        {"empty value removes", "a%x%b", {{"%x%", ""}}, "ab"},
        // The second byte of a double-byte character never starts a match,
        // and 0x80 counts as a lead byte for this.
        {"no match on a trail byte", "\x81%x%", {{"%x%", "1"}}, "\x81%x%"},
        {"0x80 takes the next byte",
         "\x80"
         "ab",
         {{"ab", "1"}},
         "\x80"
         "ab"},
        {"match right after a double-byte character",
         "\xD6\xD0%x%",
         {{"%x%", "1"}},
         "\xD6\xD0"
         "1"},
        {"lone lead byte at the end", "%x%\x81", {{"%x%", "1"}}, "1\x81"},
    };
    for (const auto& c : cases) {
        std::vector<Replacement> pairs;
        for (const auto& [p, v] : c.pairs) pairs.push_back({p, v});
        EXPECT_EQ(MultiReplace(c.text, pairs), c.expected) << c.name;
    }
    // A GBK placeholder inside Chinese text.
    const std::string width = gbk("%宽%");
    std::vector<Replacement> one = {{width, "1024"}};
    // Matching works on GBK bytes, so a placeholder between double-byte characters is found.
    EXPECT_EQ(MultiReplace(gbk("中%宽%文"), one), gbk("中1024文"));
}

TEST(RandomInRange, FollowsTheFormulaInUnsigned32BitArithmetic) {
    FakeCycleCounter counter;
    // (c * 23 + 7) mod 2^32, then mod the span.
    counter.readings = {0, 1, 100, 0xFFFFFFFFu, 0x0B21642Cu};
    // Readings 0, 1 and 100 mix to 7, 30 and 2307. Each mixed value is taken mod the span high
    // minus low plus one and added to low, so 7 mod 10 gives 1 + 7 = 8.
    EXPECT_EQ(RandomInRange(counter, 1, 10), 1 + 7 % 10);
    EXPECT_EQ(RandomInRange(counter, 97, 122), 97 + 30 % 26);
    EXPECT_EQ(RandomInRange(counter, 0, 1000), static_cast<int>(2307u % 1001u));
    // Multiplying 0xFFFFFFFF by 23 overflows, and the unsigned wrap is part of the expected value.
    EXPECT_EQ(RandomInRange(counter, 1, 5), static_cast<int>(1 + (0xFFFFFFFFu * 23u + 7u) % 5u));
    // A range across zero: the span is 11 and the result is offset from -5.
    EXPECT_EQ(RandomInRange(counter, -5, 5),
              static_cast<int>(-5 + static_cast<int>((0x0B21642Cu * 23u + 7u) % 11u)));
    EXPECT_EQ(counter.reads, 5);
}

TEST(RandomInRange, EdgesOfTheRange) {
    FakeCycleCounter counter;
    // A range with low above high returns 0.
    EXPECT_EQ(RandomInRange(counter, 5, 4), 0);
    EXPECT_EQ(counter.reads, 0) << "an empty range does not read the counter";
    counter.readings = {12345};
    // A one-value range returns that value whatever the reading.
    EXPECT_EQ(RandomInRange(counter, 7, 7), 7);
    counter.readings = {1};
    // The whole 32-bit range: the mixed value itself, reinterpreted.
    EXPECT_EQ(RandomInRange(counter, INT_MIN, INT_MAX), static_cast<int32_t>(INT_MIN + 30u));
}

TEST(RandomText, LettersAndDigitsPerMode) {
    FakeCycleCounter counter;
    // Reading 1 mixes to 30, reading 0 to 7.
    counter.readings = {1 /*30%26=4 -> e*/};
    // Mode 0 gives lower case and mode 1 upper case, with one draw per letter.
    EXPECT_EQ(RandomLetters(counter, 1, 0), "e");
    counter.readings = {1};
    EXPECT_EQ(RandomLetters(counter, 1, 1), "E");
    // Mixed case: first 1..2 (30%2=0 -> 1, lower), then the letter.
    counter.readings = {1, 1, 0 /*7%2=1 -> 2, upper*/, 0 /*7%26 -> H*/};
    EXPECT_EQ(RandomLetters(counter, 2, 2), "eH");
    EXPECT_EQ(counter.reads, 2 + 4) << "mixed case draws twice per letter";

    counter.readings = {0 /*7%10=7 -> 8-1*/};
    // Mode 1 picks from odd digits and mode 2 from even ones, one draw each. Reading 0 gives index
    // 2, which is 5 in mode 1 and 4 in mode 2.
    EXPECT_EQ(RandomDigits(counter, 1, 0), "7");
    counter.readings = {0 /*7%5=2 -> third*/};
    EXPECT_EQ(RandomDigits(counter, 1, 1), "5");
    counter.readings = {0, 1 /*30%5=0 -> first*/};
    EXPECT_EQ(RandomDigits(counter, 2, 2), "40");

    // A length of zero or below gives an empty string.
    EXPECT_EQ(RandomLetters(counter, 0, 2), "");
    EXPECT_EQ(RandomDigits(counter, -3, 0), "");
}

TEST(RandomText, ProfileNamePartsOverManyReadings) {
    FakeCycleCounter counter;
    std::mt19937 readings(3389);
    // Seeded readings keep the run repeatable. The final maximum reading also passes through the
    // overflowing multiply.
    for (int i = 0; i < 1600; ++i) counter.readings.push_back(static_cast<uint32_t>(readings()));
    counter.readings.push_back(0xFFFFFFFFu);
    std::regex lettersAndEven("[a-zA-Z]{4}[02468]{4}");
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        std::string s = RandomLetters(counter, 4, 2) + RandomDigits(counter, 4, 2);
        ASSERT_TRUE(std::regex_match(s, lettersAndEven)) << s;
        seen.insert(s.begin(), s.end());
    }
    // Every letter of both cases and every even digit turns up.
    EXPECT_EQ(seen.size(), 26u + 26u + 5u);
}

}  // namespace
}  // namespace korvan
