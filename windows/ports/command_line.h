#pragma once

// Turning an argument list into one Windows command line that
// CommandLineToArgvW (and the C runtime of every program built with MSVC or
// mingw) splits back into exactly the same arguments. Pure; any thread.
// Works on UTF-8: the rules look at ASCII bytes only (blank, tab, quote,
// backslash), which never occur inside a multi-byte sequence.

#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// One argument after the first. Left as it is when it is not empty and
// holds no blank, tab, line break or quote; otherwise in quotes, with every
// quote escaped by a backslash and the backslashes before a quote, or
// before the closing quote, doubled. Backslashes elsewhere mean themselves.
inline std::string quoteWindowsArgument(std::string_view argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(2 * backslashes + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, '\\');
    out.push_back('"');
    return out;
}

// The program's name is split by a simpler rule (quotes only group, a
// backslash is never an escape), so it is quoted when it holds a blank or
// tab and must hold no quote; the caller refuses one that does.
inline std::string windowsCommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) {
            line.push_back(' ');
            line += quoteWindowsArgument(argv[i]);
            continue;
        }
        const bool blank = argv[0].empty() || argv[0].find_first_of(" \t") != std::string::npos;
        if (blank) line.push_back('"');
        line += argv[0];
        if (blank) line.push_back('"');
    }
    return line;
}

}  // namespace korvan
