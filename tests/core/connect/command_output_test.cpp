/*
 * Checks CommandOutput, which collects a command's standard output into a buffer the caller
 * supplies and keeps only the first line of its standard error. A runner asks room() where to
 * write, then reports with took() how many bytes it put there. outcome() then gives the exit
 * status, how much output was kept, whether output went past the buffer, and the error line.
 */
#include "core/connect/command_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {
namespace {

using Stream = CommandOutput::Stream;

// Feeds `text` the way a runner reads a pipe: pieces of at most `piece`
// bytes, each no larger than the room the collector offers.
void feed(CommandOutput& collector, Stream stream, std::string_view text, std::size_t piece) {
    while (!text.empty()) {
        const auto room = collector.room(stream);
        // room is never empty while output remains, even after the buffer is full, because the
        // excess goes into a scratch block.
        ASSERT_FALSE(room.empty());
        const std::size_t n = std::min({piece, room.size(), text.size()});
        std::memcpy(room.data(), text.data(), n);
        collector.took(stream, n);
        text.remove_prefix(n);
    }
}

TEST(CommandOutput, KeepsWhatFitsTheBufferAndCountsTheRestAsTruncated) {
    struct Case {
        std::size_t buffer;
        std::size_t written;
        std::size_t piece;
    };
    // The cases fall under, exactly at and just over the buffer, run far past it, use a piece as
    // large as the scratch block, and include a zero-size buffer; for example 16 bytes with 17
    // written keeps 16 and reports truncation.
    for (const Case c : {Case{16, 10, 3}, Case{16, 16, 5}, Case{16, 17, 4}, Case{16, 10000, 7},
                         Case{4097, 9000, 4096}, Case{0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.buffer << " " << c.written << " " << c.piece);
        std::string written(c.written, '\0');
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<char>('a' + i % 26);
        std::vector<unsigned char> buffer(c.buffer, 0xEE);
        CommandOutput collector{std::span<unsigned char>(buffer)};
        feed(collector, Stream::Output, written, c.piece);
        const CommandOutcome outcome = collector.outcome(3);
        EXPECT_EQ(outcome.exitStatus, 3);
        // kept is the smaller of the two sizes: a 4097-byte buffer with 9000 bytes written keeps
        // 4097.
        const std::size_t kept = std::min(c.buffer, c.written);
        EXPECT_EQ(outcome.outputSize, kept);
        EXPECT_EQ(outcome.outputTruncated, c.written > c.buffer);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(kept)),
                  written.substr(0, kept));
        EXPECT_TRUE(outcome.errorLine.empty());
    }
}

// Past the caller's buffer, output goes through a scratch block that holds
// nothing of it once the piece is taken.
TEST(CommandOutput, WipesWhatPassesThroughItsScratchBlock) {
    std::array<unsigned char, 4> buffer{};
    CommandOutput collector(buffer);
    feed(collector, Stream::Output, "1234", 4);
    for (const Stream stream : {Stream::Output, Stream::Errors}) {
        const auto scratch = collector.room(stream);
        // Once the four-byte buffer is full, room points at a separate block, not at the end of
        // the caller's buffer.
        ASSERT_NE(scratch.data(), buffer.data() + buffer.size());
        std::memset(scratch.data(), 's', scratch.size());
        collector.took(stream, scratch.size());
        EXPECT_TRUE(
            std::all_of(scratch.begin(), scratch.end(), [](unsigned char b) { return b == 0; }));
    }
    // Bytes taken through the scratch block count as output past the buffer, so the outcome is
    // marked truncated.
    EXPECT_TRUE(collector.outcome(0).outputTruncated);
}

TEST(CommandOutput, KeepsTheFirstLineOfStandardError) {
    struct Case {
        std::string written;
        std::size_t piece;
        std::string line;
    };
    // Fifty bytes longer than kErrorLineLimit, so the line that is kept is cut to exactly that
    // limit.
    const std::string longLine(kErrorLineLimit + 50, 'x');
    // The line ends at LF, with a CR before it dropped; text with no break is kept whole, and a
    // leading break gives an empty line. Pieces of 1 or 2 bytes split CR and LF across separate
    // took calls.
    const Case cases[] = {
        {"denied\nsecond line\n", 100, "denied"},
        {"denied\r\nsecond\n", 2, "denied"},
        {"no line break", 1, "no line break"},
        {"\nafter an empty line", 5, ""},
        {longLine + "\nmore", 64, std::string(kErrorLineLimit, 'x')},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.substr(0, 30));
        std::array<unsigned char, 8> buffer{};
        CommandOutput collector(buffer);
        feed(collector, Stream::Errors, c.written, c.piece);
        // Writing output after the errors shows the two streams are kept apart.
        feed(collector, Stream::Output, "out", 3);
        const CommandOutcome outcome = collector.outcome(1);
        EXPECT_EQ(outcome.errorLine, c.line);
        // Standard error never reaches the caller's buffer.
        EXPECT_EQ(outcome.outputSize, 3u);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "out");
        EXPECT_FALSE(outcome.outputTruncated);
    }
}

}  // namespace
}  // namespace korvan
