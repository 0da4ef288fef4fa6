#pragma once
// Shortest round-trip number text.
//
// Positional notation for 1e-4 <= |x| < 1e16, with a trailing ".0" on whole
// values (12.0, 0.0); scientific otherwise, with a signed exponent of at least
// two digits (1e-05, 1e+16); nan, inf and -inf for non-finite values.

#include <string>

namespace elutra::io {

std::string format_double(double value);
// The shortest text that reads back to the same 32-bit float (0.1f prints 0.1).
std::string format_float(float value);
// Appends format_double(value) to out without a temporary string.
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);

// std::strtod in the "C" locale, whatever locale the process runs in: a Qt application takes the
// user's locale, and in one with a decimal comma strtod stops "0.5" at its point.
double strtod_c(const char* text, char** end);

}  // namespace elutra::io
