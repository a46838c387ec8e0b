/*
 * Normalizes a typed group path and tests whether one path lies at or under another. A path is
 * split on kGroupSeparator, each level is trimmed of spaces and tabs, and empty levels are
 * dropped. In the containment test, ASCII letters match without case, but GBK two-byte characters
 * must match exactly.
 */
#include "core/store/group_path.h"

#include "core/base/ascii.h"
#include "core/base/gbk.h"

namespace korvan {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string> NormalizeGroupPath(std::string_view typed) {
    std::string out;
    while (!typed.empty()) {
        size_t end = typed.find(kGroupSeparator);
        std::string_view level = typed.substr(0, end);
        // At the last level find gives npos, so substr takes the rest and typed becomes empty,
        // which ends the loop.
        typed = end == std::string_view::npos ? std::string_view() : typed.substr(end + 1);
        while (!level.empty() && blank(level.front())) level.remove_prefix(1);
        while (!level.empty() && blank(level.back())) level.remove_suffix(1);
        if (level.empty()) continue;
        // An overlong level rejects the whole path, while an empty level is only skipped; input
        // made only of blanks and separators gives an empty string, not nullopt.
        if (level.size() > kGroupLevelMostBytes) return std::nullopt;
        if (!out.empty()) out += kGroupSeparator;
        out += level;
    }
    return out;
}

bool GroupIsWithin(std::string_view group, std::string_view ancestor) {
    if (ancestor.empty() || group.size() < ancestor.size()) return false;
    // Folding case byte by byte is only safe on single-byte characters: the
    // second byte of a GBK character may look like a letter.
    for (size_t i = 0; i < ancestor.size(); ++i) {
        // When a lead byte is the ancestor's last byte, there is nothing to pair it with, so it
        // falls through to the case-folded compare.
        if (isGbkLeadByte(static_cast<unsigned char>(ancestor[i])) && i + 1 < ancestor.size()) {
            if (group[i] != ancestor[i] || group[i + 1] != ancestor[i + 1]) return false;
            ++i;
            continue;
        }
        if (asciiLower(group[i]) != asciiLower(ancestor[i])) return false;
    }
    // The match must end at a level boundary: for ancestor "ab", the group "abc" fails but "ab"
    // followed by a separator passes. The earlier size check keeps the index in range.
    return group.size() == ancestor.size() || group[ancestor.size()] == kGroupSeparator;
}

}  // namespace korvan
