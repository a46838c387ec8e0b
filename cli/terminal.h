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

}  // namespace korvan::cli
