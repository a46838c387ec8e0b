#pragma once

#include <string>
#include <vector>

namespace korvan::testing {

// The lines of a CRLF text, without their breaks; a text that ends with a
// break ends with an empty line.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

}  // namespace korvan::testing
