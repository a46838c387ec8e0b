// GBK conversions through the Win32 API with code page 936 named explicitly,
// so that they are right on a Windows of any language.
#include "core/base/gbk.h"

#include <windows.h>

namespace korvan {
namespace {

constexpr UINT kGbk = 936;

}  // namespace

std::optional<std::u16string> gbkToUtf16(std::string_view gbkText) {
    if (gbkText.empty()) return std::u16string();
    int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbkText.data(),
                                static_cast<int>(gbkText.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbkText.data(),
                        static_cast<int>(gbkText.size()), reinterpret_cast<wchar_t*>(out.data()),
                        n);
    return out;
}

std::optional<std::string> utf16ToGbk(std::u16string_view utf16) {
    if (utf16.empty()) return std::string();
    const auto* wide = reinterpret_cast<const wchar_t*>(utf16.data());
    // WC_ERR_INVALID_CHARS works only for UTF-8; for code page 936 a lost
    // character shows through the used-default flag.
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(utf16.size()),
                                nullptr, 0, nullptr, &lossy);
    if (n <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(utf16.size()),
                        out.data(), n, nullptr, &lossy);
    if (lossy) return std::nullopt;
    return out;
}

}  // namespace korvan
