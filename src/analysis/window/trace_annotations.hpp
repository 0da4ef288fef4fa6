#pragma once
// The texts beside selected peaks and "No peak" markers.

#include <string>

namespace elutra::analysis {

// `value` rounded to `digits` significant digits, without an exponent for everyday magnitudes
// (541443 -> "541400", 0.012345 -> "0.01235").
[[nodiscard]] std::string significant_digits(double value, int digits);

// "Area: 541400\nRT: 24.37": area to 4 significant digits, retention time to 0.01 min.
[[nodiscard]] std::string peak_annotation_text(double area, double rt);
// "No peak\n24.37".
[[nodiscard]] std::string no_peak_annotation_text(double time);

}  // namespace elutra::analysis
