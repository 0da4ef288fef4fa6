#pragma once
// Rounded m/z labels and the column of every key.
//
// Keys are rounded to `prec` decimals (multiply by 10^prec, round half to even,
// divide), at the key's own width. The distinct rounded keys, ascending, are the
// labels. When the scaled keys span a modest range of whole numbers, a table from
// scaled key to column replaces a bisection per key.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/error.hpp"

namespace elutra::corvane {

// Rounds to the nearest integer, ties to even, without a library call: adding and
// removing 2^(mantissa bits) leaves the rounded value under the default rounding mode.
template <typename T>
T round_half_even(T value) {
    constexpr T shifter = static_cast<T>(std::uint64_t{1} << (std::numeric_limits<T>::digits - 1));
    const T magnitude = std::abs(value);
    if (!(magnitude < shifter)) {
        return value;  // already whole, or not finite
    }
    return std::copysign(magnitude + shifter - shifter, value);
}

// 10^prec at width T; infinite when prec is too large for T.
template <typename T>
T decimal_factor(int prec) {
    return static_cast<T>(std::pow(10.0, prec));
}

// The labels, ascending, and the column of any key that was visited while building.
// for_each_key(visit) calls visit(key) once for each raw key; it is called twice, so
// keys are decoded again rather than stored. `what` names the keys' file for errors.
template <typename T>
class LabelTable {
public:
    template <typename ForEachKey>
    LabelTable(int prec, ForEachKey for_each_key, const std::string& what)
        : _factor(decimal_factor<T>(prec)), _scalable(std::isfinite(_factor)) {
        T low = std::numeric_limits<T>::infinity();
        T high = -low;
        std::size_t count = 0;
        for_each_key([&](T key) {
            if (!std::isfinite(key)) {
                throw ParseError(what + ": a mass or wavelength value is not a finite number.");
            }
            const T value = scaled(key);
            low = std::min(low, value);
            high = std::max(high, value);
            ++count;
        });
        if (count == 0) {
            return;
        }
        const double range = static_cast<double>(high) - static_cast<double>(low);
        const double dense_limit = static_cast<double>(std::max<std::size_t>(std::size_t{1} << 20, count));
        if (_scalable && std::isfinite(high) && std::abs(low) < 0x1p62 && std::abs(high) < 0x1p62 &&
            range < dense_limit) {
            build_slots(static_cast<std::int64_t>(low), static_cast<std::size_t>(range) + 1, for_each_key);
        } else {
            for_each_key([&](T key) { _labels.push_back(unscaled(scaled(key))); });
            std::sort(_labels.begin(), _labels.end());
            _labels.erase(std::unique(_labels.begin(), _labels.end()), _labels.end());
        }
    }

    [[nodiscard]] const std::vector<T>& labels() const noexcept { return _labels; }

    // The column of a key visited while building.
    [[nodiscard]] std::uint32_t column(T key) const {
        const T value = scaled(key);
        if (!_slots.empty()) {
            return _slots[static_cast<std::size_t>(static_cast<std::int64_t>(value) - _base)];
        }
        return static_cast<std::uint32_t>(
            std::lower_bound(_labels.begin(), _labels.end(), unscaled(value)) - _labels.begin());
    }

private:
    // Whole scaled keys over a modest span: a table from scaled key to column.
    template <typename ForEachKey>
    void build_slots(std::int64_t base, std::size_t span, ForEachKey& for_each_key) {
        constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
        _base = base;
        _slots.assign(span, absent);
        for_each_key([&](T key) { _slots[static_cast<std::size_t>(static_cast<std::int64_t>(scaled(key)) - base)] = 0; });
        for (std::size_t s = 0; s < _slots.size(); ++s) {
            if (_slots[s] == absent) {
                continue;
            }
            const T label = static_cast<T>(static_cast<T>(base + static_cast<std::int64_t>(s)) / _factor);
            if (_labels.empty() || _labels.back() != label) {
                _labels.push_back(label);
            }
            _slots[s] = static_cast<std::uint32_t>(_labels.size() - 1);
        }
    }

    [[nodiscard]] T scaled(T key) const { return _scalable ? round_half_even(static_cast<T>(key * _factor)) : key; }
    [[nodiscard]] T unscaled(T value) const { return _scalable ? static_cast<T>(value / _factor) : value; }

    T _factor;
    bool _scalable;
    std::vector<T> _labels;
    std::int64_t _base = 0;
    std::vector<std::uint32_t> _slots;  // empty: columns are found by bisection
};

}  // namespace elutra::corvane
