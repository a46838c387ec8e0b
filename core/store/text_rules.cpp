/*
 * Reads GBK settings text without failing. SplitText() splits on a separator without cutting a
 * double-byte character in half. textToNumber() and textToInteger() read a leading decimal number
 * loosely, so text that is not a number gives 0 rather than an error.
 */
#include "core/store/text_rules.h"

#include <cmath>
#include <limits>

#include "core/base/gbk.h"

namespace korvan {

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        // A match is only tested at a character boundary. For example, "a,,b" split on "," gives
        // "a", "", "b", and "a," gives just "a".
        if (text.compare(i, separator.size(), separator) == 0) {
            pieces.emplace_back(text.substr(start, i - start));
            i += separator.size();
            start = i;
        } else {
            // A lead byte as the very last byte moves i past the end, which ends the loop; start
            // is still below the size, so that byte is kept in the last piece.
            i += isGbkLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        }
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

double textToNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    double value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value += (text[i++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    // A sign or a point with no digits after it, such as "-" or ".", counts as no number and gives
    // 0.
    if (!digits) return 0;
    return negative ? -value : value;
}

long long textToInteger(std::string_view text) {
    double v = std::trunc(textToNumber(text));
    constexpr double lo = static_cast<double>(std::numeric_limits<long long>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<long long>::max());
    // The checks are done on the double before the cast, because converting an out-of-range double
    // to long long is undefined. For example, "99999999999999999999" is above hi and gives the
    // maximum.
    if (v <= lo) return std::numeric_limits<long long>::min();
    if (v >= hi) return std::numeric_limits<long long>::max();
    return static_cast<long long>(v);
}

}  // namespace korvan
