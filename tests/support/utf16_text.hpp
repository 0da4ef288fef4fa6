#pragma once
// Text as a data system saves it in UTF-16: the byte-order mark, then every code unit in the
// chosen byte order.

#include <string>
#include <string_view>

namespace elutra::testing {

inline std::string utf16(std::u16string_view units, bool big_endian = false) {
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

}  // namespace elutra::testing
