#pragma once

#include <optional>
#include <string>

namespace korvan::cli {

// Standard input as korvanctl reads secrets from it.
bool standardInputIsTerminal();

// One line of standard input without its line end (LF or CR LF); nullopt
// at the end of the input before any byte of a line.
std::optional<std::string> readLine();

// Shows `prompt` on standard error and reads one line from the terminal
// with echo turned off (and back on afterwards); nullopt when nothing
// could be read.
std::optional<std::string> readLineWithoutEcho(const char* prompt);

// One line from an open file descriptor (a pipe or file a script handed
// over, for secrets), without its line end, read a byte at a time so that
// nothing after the line is taken from the descriptor. nullopt when the
// descriptor cannot be read or ends before any byte. The bytes pass through
// no buffer but the returned string's.
std::optional<std::string> readLineFromFd(int fd);

}  // namespace korvan::cli
