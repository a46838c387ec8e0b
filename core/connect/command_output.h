#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "core/ports/command_runner.h"

namespace korvan {

// What a command writes, as a runner reads it in pieces from its pipes:
// standard output into the caller's buffer (which may hold a secret) and
// the first line of standard error. Output past the end of the buffer is
// still read, so that the command never blocks on a full pipe, but it only
// passes through a scratch block that is wiped after every piece and
// counts as truncation.
//
// A runner asks for room, reads at most that much into it, and reports how
// much it read:
//     auto into = collector.room(stream);
//     n = read(fd, into.data(), into.size());
//     if (n > 0) collector.took(stream, n);
class CommandOutput {
public:
    enum class Stream { Output, Errors };

    explicit CommandOutput(std::span<unsigned char> output) : out(output) {}
    ~CommandOutput();
    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;

    // Where the next piece of `stream` goes; never empty. Standard output
    // goes into the rest of the caller's buffer while it has room, then into
    // the scratch block; standard error always into the scratch block.
    std::span<unsigned char> room(Stream stream);
    // Takes `size` bytes (at most room(stream).size()) just read into the
    // last room(stream). Of standard error the first line is kept, up to
    // kErrorLineLimit bytes. What lands in the scratch block is wiped here.
    void took(Stream stream, std::size_t size);

    // The outcome of the run as far as output goes, with the given status.
    CommandOutcome outcome(int exitStatus) const;

private:
    std::span<unsigned char> out;
    std::size_t used = 0;
    bool truncated = false;
    std::string errorLine;
    bool lineDone = false;
    std::array<unsigned char, 4096> scratch{};
};

}  // namespace korvan
