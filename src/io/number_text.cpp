/*
 * Writes floats and doubles as the shortest text that reads back to the same value, in positional
 * or scientific form, and reads decimal numbers back with a point or a comma as decimal mark.
 * append_number does the formatting for every public writer. parse_decimal_comma and
 * uses_decimal_comma both end in parse_decimal, which reads with from_chars and turns to strtod_l
 * only for values beyond the double range.
 */
#include "io/number_text.hpp"

#include "io/text.hpp"

#include "io/number.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace elutra::io {
namespace {

// Rewrites scientific to_chars output ("d.ddde±x") in the notation rules above.
template <typename Float>
void append_number(std::string& out, Float value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Zero-filled, so the text from to_chars is followed by a null and atoi below stops at its
    // end. Without a precision, to_chars gives the shortest round-trip digits, e.g. 123.45 as
    // 1.2345e+02.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

    const auto e_pos = text.find('e');
    std::string_view mantissa = text.substr(0, e_pos);
    const int exponent = std::atoi(text.data() + e_pos + 1);
    const bool negative = mantissa.front() == '-';
    if (negative) {
        mantissa.remove_prefix(1);
    }
    // Significant digits without the point; at most 17 for a double.
    std::array<char, 32> digit_buffer{};
    std::size_t digit_count = 0;
    for (const char c : mantissa) {
        if (c != '.') {
            digit_buffer[digit_count++] = c;
        }
    }
    const std::string_view digits(digit_buffer.data(), digit_count);

    if (negative) {
        out += '-';
    }
    // The exponent places the point among the digits: for 123.45, digits 12345 and point 3 give
    // 123.45; for 12.0, digits 12 and point 2 add only .0; for 0.00012, point -3 puts 0. and three
    // zeros before 12.
    if (exponent >= -4 && exponent < 16) {
        const int point = exponent + 1;  // digits before the decimal point
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-point), '0');
            out += digits;
        } else if (static_cast<std::size_t>(point) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(point) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
        return;
    }
    out += digits.front();
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) {
        out += '0';
    }
    out += std::to_string(magnitude);
}

}  // namespace

void append_double(std::string& out, double value) { append_number(out, value); }
void append_float(std::string& out, float value) { append_number(out, value); }

std::string format_double(double value) {
    std::string out;
    append_number(out, value);
    return out;
}

std::string format_float(float value) {
    std::string out;
    append_number(out, value);
    return out;
}

std::string format_number(const Number& number) {
    if (number.integer) {
        return std::to_string(static_cast<long long>(number.value));
    }
    return format_double(number.value);
}

std::optional<double> parse_decimal(std::string_view text) {
    // from_chars takes a minus but no plus, so one plus is stripped here; a sign after it, as in
    // +-5, would otherwise pass as -5 and is refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text leaves end at its start, which is also its end, so emptiness needs its own test;
    // a bare + arrives here empty.
    if (text.empty() || end != text.data() + text.size()) return std::nullopt;
    // from_chars leaves value untouched on overflow and underflow, so the text is read again:
    // 1e999 gives inf, -1e-999 gives -0. strtod_l needs a null-terminated copy; the locale is made
    // once per process.
    if (error == std::errc::result_out_of_range) {
        // strtod gives the infinity or zero of the right sign; the "C" locale keeps the point a point.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
        return strtod_l(std::string(text).c_str(), nullptr, c_locale);
    }
    if (error != std::errc{}) return std::nullopt;
    return value;
}

std::optional<double> parse_decimal_comma(std::string_view text) {
    const auto comma = text.find(',');
    // Two or more commas (find differs from rfind) or any point refuse the text: 1,2,3 gives
    // nothing.
    if (text.find('.') != std::string_view::npos || comma != text.rfind(',')) return std::nullopt;
    if (comma == std::string_view::npos) return parse_decimal(text);
    std::string pointed(text);
    pointed[comma] = '.';
    return parse_decimal(pointed);
}

bool uses_decimal_comma(const std::vector<std::string_view>& cells) {
    bool comma_seen = false;
    for (std::string_view cell : cells) {
        cell = trim(cell);
        // Cells without a comma, such as 12 or a header, are skipped, yet one comma cell is
        // required: 1,5 and 2 give true, 1,5 and 2.0 give false, and no cells give false.
        if (cell.find('.') != std::string_view::npos) return false;
        if (cell.find(',') == std::string_view::npos) continue;
        if (!parse_decimal_comma(cell)) return false;
        comma_seen = true;
    }
    return comma_seen;
}

}  // namespace elutra::io
