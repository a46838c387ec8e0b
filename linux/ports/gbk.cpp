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
// costs far more than converting a cell; each thread keeps its two open.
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

Converter& toUtf16() {
    thread_local Converter converter("UTF-16LE", "CP936");
    return converter;
}

Converter& fromUtf16() {
    thread_local Converter converter("CP936", "UTF-16LE");
    return converter;
}

// Below 0x80 code page 936 is ASCII: most cells (addresses, user names,
// numbers) need no converter at all.
bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::optional<std::u16string> gbkToUtf16(std::string_view gbkText) {
    if (isAscii(gbkText)) return std::u16string(gbkText.begin(), gbkText.end());
    return toUtf16().convert<std::u16string>(gbkText.data(), gbkText.size());
}

std::optional<std::string> utf16ToGbk(std::u16string_view utf16) {
    if (utf16.empty()) return std::string();
    return fromUtf16().convert<std::string>(reinterpret_cast<const char*>(utf16.data()),
                                            utf16.size() * sizeof(char16_t));
}

}  // namespace korvan
