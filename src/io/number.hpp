#pragma once
// A number that remembers whether it was written as an integer, so settings read
// from a file print back the way they were written (10 stays 10, 10.0 stays 10.0).

#include <string>

namespace elutra::io {

struct Number {
    double value = 0.0;
    bool integer = false;

    constexpr Number() = default;
    constexpr Number(double v) : value(v) {}  // NOLINT: a plain double is a real number
    static constexpr Number integral(long long v) {
        Number number(static_cast<double>(v));
        number.integer = true;
        return number;
    }
    // Compares and computes as a double; only printing looks at `integer`.
    constexpr operator double() const { return value; }  // NOLINT: used as a double everywhere
};

// "10" for an integer, shortest round-trip text with at least one decimal otherwise.
std::string format_number(const Number& number);

}  // namespace elutra::io
