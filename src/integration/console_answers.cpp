/*
 * Turns typed answers into numbers: the text is trimmed, a single leading plus is dropped, and
 * std::from_chars must read all that remains, so empty input, any trailing character or an
 * out-of-range value gives nothing.
 */
#include "integration/console_answers.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "io/text.hpp"

namespace elutra::integration {
namespace {

// from_chars takes a leading minus but no plus; a plus followed by another sign is still refused.
std::string_view without_plus(std::string_view text) {
    // Example: "+7" becomes "7", while "+-7", "++7" and a lone "+" stay as they are and from_chars
    // refuses them.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

template <typename T, typename... Format>
std::optional<T> parse_whole(std::string_view text, Format... format) {
    text = without_plus(io::trim(text));
    T value{};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, format...);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int> parse_integer_answer(std::string_view text) { return parse_whole<int>(text); }

std::optional<double> parse_real_answer(std::string_view text) {
    const auto value = parse_whole<double>(text, std::chars_format::general);
    // The general format also reads "nan", so it is caught here.
    if (!value || std::isnan(*value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace elutra::integration
