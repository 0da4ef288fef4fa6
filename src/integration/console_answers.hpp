#pragma once
// Reading numbers from what a user typed at a prompt or into a text field.

#include <optional>
#include <string_view>

namespace elutra::integration {

// A whole number, optionally signed, with blanks around it allowed ("  -12 ").
// Nothing when the text is anything else or does not fit.
std::optional<int> parse_integer_answer(std::string_view text);

// A real number in decimal or exponent notation, optionally signed, with blanks
// around it allowed; "inf" and "infinity" are accepted. "nan" is refused: an
// undefined bound cannot delimit a retention-time window.
std::optional<double> parse_real_answer(std::string_view text);

}  // namespace elutra::integration
