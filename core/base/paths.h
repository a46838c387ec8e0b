#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace korvan {

// A path as UTF-8, for messages and scripts.
inline std::string pathToUtf8(const std::filesystem::path& path) {
    auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// A path from UTF-8 text (a command-line argument, a JSON field).
inline std::filesystem::path pathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// What a symbolic link finally points at; the path itself when it is none
// (or when a link cannot be read, or after 40 links, as a loop would be).
inline std::filesystem::path followLinks(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(p, ec)) return p;
        std::filesystem::path next = std::filesystem::read_symlink(p, ec);
        if (ec) return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

}  // namespace korvan
