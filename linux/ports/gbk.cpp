// GBK conversions through glibc's iconv. "CP936" rather than "GBK": it is
// Windows' code page 936, which also maps 0x80 to the euro sign, so that
// both builds read and write the same bytes.
#include "core/base/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <type_traits>

namespace korvan {
namespace {

// Opening a converter loads and looks up glibc's conversion modules, which
// costs far more than converting a cell; each thread keeps its four open.
class Converter {
public:
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }

    template <typename Out>
    std::optional<Out> convert(const char* data, size_t size) {
        if (!valid()) return std::nullopt;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        std::string buffer(size * 4 + 16, '\0');
        char* in = const_cast<char*>(data);
        size_t inLeft = size;
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        bool good = rc != static_cast<size_t>(-1) && inLeft == 0;
        if (good) {
            // Flush any shift state; the encodings used here have none, but
            // the call is cheap and keeps the contract of iconv.
            good = iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
        }
        if (!good) return std::nullopt;
        size_t produced = buffer.size() - outLeft;
        if constexpr (std::is_same_v<Out, std::string>) {
            buffer.resize(produced);
            return buffer;
        } else {
            Out result;
            using Unit = typename Out::value_type;
            result.resize(produced / sizeof(Unit));
            std::char_traits<char>::copy(reinterpret_cast<char*>(result.data()), buffer.data(),
                                         result.size() * sizeof(Unit));
            return result;
        }
    }

private:
    iconv_t cd;
};

Converter& converter(int which) {
    thread_local Converter toGbk("CP936", "UTF-8");
    thread_local Converter toUtf8("UTF-8", "CP936");
    thread_local Converter toUtf16("UTF-16LE", "CP936");
    thread_local Converter fromUtf16("CP936", "UTF-16LE");
    switch (which) {
        case 0:
            return toGbk;
        case 1:
            return toUtf8;
        case 2:
            return toUtf16;
        default:
            return fromUtf16;
    }
}

// Below 0x80 code page 936 is ASCII, as UTF-8 is: most cells (addresses,
// user names, numbers) need no converter at all.
bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    return converter(0).convert<std::string>(utf8.data(), utf8.size());
}

std::optional<std::string> gbkToUtf8(std::string_view gbkText) {
    if (isAscii(gbkText)) return std::string(gbkText);
    return converter(1).convert<std::string>(gbkText.data(), gbkText.size());
}

std::optional<std::u16string> gbkToUtf16(std::string_view gbkText) {
    if (isAscii(gbkText)) return std::u16string(gbkText.begin(), gbkText.end());
    return converter(2).convert<std::u16string>(gbkText.data(), gbkText.size());
}

std::optional<std::string> utf16ToGbk(std::u16string_view utf16) {
    if (utf16.empty()) return std::string();
    return converter(3).convert<std::string>(reinterpret_cast<const char*>(utf16.data()),
                                             utf16.size() * sizeof(char16_t));
}

}  // namespace korvan
