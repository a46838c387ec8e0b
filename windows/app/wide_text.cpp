/*
 * Converts between GBK byte strings and UTF-16 through code page 936. Each direction works in two
 * passes: it measures first, then converts into a string of exactly that size.
 */
#include "windows/app/wide_text.h"

#include <windows.h>

namespace korvan {

namespace {
constexpr UINT kGbk = 936;
}

std::wstring wideFromGbk(std::string_view gbk) {
    // Empty input returns early, because a zero length makes the conversion call fail.
    if (gbk.empty()) return {};
    int n = MultiByteToWideChar(kGbk, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    // A failed measurement also yields an empty string.
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(kGbk, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
    return out;
}

std::string gbkFromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(kGbk, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(kGbk, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace korvan
