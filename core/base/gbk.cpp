#include "core/base/gbk.h"

#include <algorithm>

#include "core/base/unicode.h"

namespace korvan {
namespace {

// Below 0x80 code page 936 is ASCII, as UTF-8 is: most cells (addresses,
// user names, numbers) need no conversion at all.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// UTF-8 is read and written by the core's own code, so that every platform
// refuses the same malformed bytes; only GBK itself is the platform's.
std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    auto utf16 = utf8ToUtf16(utf8);
    if (!utf16) return std::nullopt;
    return utf16ToGbk(*utf16);
}

std::optional<std::string> gbkToUtf8(std::string_view gbkText) {
    if (isAscii(gbkText)) return std::string(gbkText);
    auto utf16 = gbkToUtf16(gbkText);
    if (!utf16) return std::nullopt;
    return utf16ToUtf8(*utf16);
}

std::string utf8ToGbkLenient(std::string_view utf8) {
    if (auto whole = utf8ToGbk(utf8)) return *whole;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
        if (i + n > utf8.size()) n = utf8.size() - i;
        auto piece = utf8ToGbk(utf8.substr(i, n));
        out += piece ? *piece : std::string("?");
        i += n;
    }
    return out;
}

std::string utf16ToGbkLenient(std::u16string_view utf16) {
    if (auto whole = utf16ToGbk(utf16)) return *whole;
    std::string out;
    for (char16_t unit : utf16) {
        auto one = utf16ToGbk(std::u16string_view(&unit, 1));
        out += one ? *one : std::string("?");
    }
    return out;
}

std::string gbkToUtf8Lenient(std::string_view gbkText) {
    if (auto whole = gbkToUtf8(gbkText)) return *whole;
    std::string out;
    for (size_t i = 0; i < gbkText.size();) {
        size_t n = isGbkLeadByte(static_cast<unsigned char>(gbkText[i])) ? 2 : 1;
        if (i + n > gbkText.size()) n = gbkText.size() - i;
        if (auto piece = gbkToUtf8(gbkText.substr(i, n))) {
            out += *piece;
            i += n;
            continue;
        }
        // A lead byte whose pair is no character (Latin-1 "\xE9," in a
        // GBK text) stands for itself alone: the byte after it starts the
        // next character, so that it is not lost with the bad one.
        out += "\xEF\xBF\xBD";
        i += 1;
    }
    return out;
}

std::string gbk(std::string_view utf8Literal) { return utf8ToGbkLenient(utf8Literal); }

}  // namespace korvan
