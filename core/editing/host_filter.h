#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/store/host_list.h"

namespace korvan {

// The filter box's language, read from its text (GBK). Words are separated
// by blanks (ASCII blanks and the full-width "　"); a row matches when every
// word does:
// - "g:PATH" (or "G:PATH"): the row's group is PATH or one of its subgroups,
//   whole levels compared ("g:北京" holds "北京/机房A", not "北京南");
// - "在线", "离线": the row's status is exactly that (a note that merely
//   mentions the word does not count);
// - any other word: the note, address, user name, group or status holds
//   it, found only where a GBK character starts (as quick locate finds its
//   text) and with ASCII letters in either case. The password is never
//   searched.
// A text of blanks alone has no words and every row matches.
class HostFilter {
public:
    HostFilter() = default;
    explicit HostFilter(std::string_view text);

    bool empty() const { return words.empty(); }
    bool matches(const HostEntry& host) const;

    // Whether a change of this column can change matches(): the columns a
    // word reads.
    static bool readsColumn(int column);

private:
    enum class Kind { Anywhere, Group, Status };
    struct Word {
        Kind kind;
        std::string text;         // Anywhere: ASCII letters lowered; Group: the normalized path
        bool impossible = false;  // a group path no host can have
    };
    std::vector<Word> words;
};

// True when `word` occurs in `cell` where a GBK character starts, ASCII
// letters of the cell compared in lower case; `word` must be lowered by
// gbkAsciiLower (core/base/ascii.h). The trail byte of a double-byte character is never folded,
// so "a" is not found in a character whose second byte is "A".
bool ContainsIgnoringAsciiCase(std::string_view cell, std::string_view word);

}  // namespace korvan
