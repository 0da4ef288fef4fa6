#pragma once
// Blanks around names, labels and typed answers never count.

#include <string_view>

namespace elutra::integration {

// The text without leading and trailing ASCII white space.
constexpr std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace elutra::integration
