#pragma once
// Shortest round-trip number text.
//
// Positional notation for 1e-4 <= |x| < 1e16, with a trailing ".0" on whole
// values (12.0, 0.0); scientific otherwise, with a signed exponent of at least
// two digits (1e-05, 1e+16); nan, inf and -inf for non-finite values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elutra::io {

std::string format_double(double value);
// The shortest text that reads back to the same 32-bit float (0.1f prints 0.1).
std::string format_float(float value);
// Appends format_double(value) to out without a temporary string.
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);

// A decimal number and nothing else (trim blanks first): an optional sign, "+" included, digits
// with an optional point and exponent, or inf, infinity and nan in any case. Values beyond the
// double range become ±inf or ±0. Read with a decimal point whatever the process locale (a Qt
// application runs in the user's). Absent for any other text.
std::optional<double> parse_decimal(std::string_view text);

// parse_decimal of a number written with a decimal comma ("0,5"); a point is then no decimal mark.
std::optional<double> parse_decimal_comma(std::string_view text);
// Whether the cells of a table write their numbers with a decimal comma throughout: some cell holds
// a comma, none holds a point, and every cell with a comma reads as a number with it (cells are
// trimmed of blanks first).
bool uses_decimal_comma(const std::vector<std::string_view>& cells);

}  // namespace elutra::io
