#include "analysis/window/trace_annotations.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace elutra::analysis {
namespace {

int magnitude(double value) { return static_cast<int>(std::floor(std::log10(std::abs(value)))) + 1; }

}  // namespace

std::string significant_digits(double value, int digits) {
    if (value == 0.0 || !std::isfinite(value)) {
        return fmt::format("{}", value);
    }
    int size = magnitude(value);
    if (size > 9 || size < -3) {
        return fmt::format("{:.{}e}", value, digits - 1);
    }
    const double scale = std::pow(10.0, size - digits);
    const double rounded = std::round(value / scale) * scale;
    size = magnitude(rounded);  // 9.9996 rounds up to 10.00
    return fmt::format("{:.{}f}", rounded, std::max(0, digits - size));
}

std::string peak_annotation_text(double area, double rt) {
    return fmt::format("Area: {}\nRT: {:.2f}", significant_digits(area, 4), rt);
}

std::string no_peak_annotation_text(double time) { return fmt::format("No peak\n{:.2f}", time); }

}  // namespace elutra::analysis
