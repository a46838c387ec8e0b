#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// Whether bytes without a byte-order mark look like UTF-16, and in which
// order: more than half of the first 256 units have exactly one zero byte,
// as the ASCII of names, keys and addresses has in UTF-16. Little-endian
// when those zeros are mostly the second byte of their unit. Pure.
enum class Utf16Order { Little, Big };
std::optional<Utf16Order> unmarkedUtf16Order(std::string_view fileBytes);

// The text of another tool's file as UTF-8. A byte-order mark decides
// (UTF-8, UTF-16LE, UTF-16BE; it is dropped). Without one, a file that
// looks like UTF-16 (unmarkedUtf16Order) is read as such, a file that is
// strict UTF-8 is taken as such and any other as GBK. This differs from
// "批量导入", which prefers GBK when both readings work: Chinese in UTF-8
// is often also valid GBK byte for byte, while GBK text is almost never
// strict UTF-8, so the order here misreads far fewer files. Characters that
// cannot be decoded become U+FFFD. Pure.
std::string transferTextAsUtf8(std::string_view fileBytes);

// Standard base64 with padding; blanks are ignored. False on anything
// else, `out` then unspecified.
bool decodeBase64(std::string_view text, std::string& out);
std::string encodeBase64(std::string_view bytes);

}  // namespace korvan
