#pragma once
// Rounded m/z labels and the column of every key.
//
// Keys are rounded to `prec` decimals (multiply by 10^prec, round half to even,
// divide), at the key's own width. The distinct rounded keys, ascending, are the
// labels. When the scaled integers span a modest range, a table from scaled
// integer to column replaces a bisection per key.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/error.hpp"

namespace elutra::corvane {

// 10^prec at width T; infinite when prec is too large for T.
template <typename T>
T decimal_factor(int prec) {
    return static_cast<T>(std::pow(10.0, prec));
}

// value rounded to prec decimals at width T, ties to even. A precision beyond the
// range of T leaves the value as it is, since nothing would be rounded off.
template <typename T>
T round_to_decimals(T value, int prec) {
    const T factor = decimal_factor<T>(prec);
    if (!std::isfinite(factor)) {
        return value;
    }
    const T scaled = std::nearbyint(value * factor);
    return std::isfinite(scaled) ? scaled / factor : value;
}

template <typename T>
class LabelIndex {
public:
    // for_each_key(visit) calls visit(key) for every raw key, in the same order each time;
    // it is called two or three times. `what` names the keys' file for errors.
    template <typename ForEachKey>
    LabelIndex(int prec, ForEachKey for_each_key, const std::string& what)
        : _prec(prec), _factor(decimal_factor<T>(prec)) {
        std::size_t count = 0;
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for_each_key([&](T key) {
            if (!std::isfinite(key)) {
                throw ParseError(what + ": a mass or wavelength value is not a finite number.");
            }
            const double scaled = std::isfinite(_factor) ? std::nearbyint(static_cast<double>(key * _factor)) : 0.0;
            low = std::min(low, scaled);
            high = std::max(high, scaled);
            ++count;
        });
        if (count == 0) {
            return;
        }
        const double range = high - low;
        const double dense_limit = static_cast<double>(std::max<std::size_t>(std::size_t{1} << 20, count));
        if (std::isfinite(_factor) && std::abs(low) < 0x1p62 && std::abs(high) < 0x1p62 && range < dense_limit) {
            build_dense(for_each_key, static_cast<std::int64_t>(low), static_cast<std::size_t>(range) + 1);
        } else {
            build_sorted(count, for_each_key);
        }
    }

    [[nodiscard]] const std::vector<T>& labels() const { return _labels; }

    // Column of a raw key that was among the keys given to the constructor.
    [[nodiscard]] std::uint32_t column(T key) const {
        if (!_slots.empty()) {
            return _slots[slot_of(key)];
        }
        const T rounded = round_to_decimals(key, _prec);
        return static_cast<std::uint32_t>(std::lower_bound(_labels.begin(), _labels.end(), rounded) - _labels.begin());
    }

private:
    static constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();

    template <typename ForEachKey>
    void build_dense(ForEachKey for_each_key, std::int64_t low, std::size_t span) {
        _low = low;
        _slots.assign(span, absent);
        for_each_key([&](T key) { _slots[slot_of(key)] = 0; });
        for (std::size_t s = 0; s < span; ++s) {
            if (_slots[s] == absent) {
                continue;
            }
            const T label = static_cast<T>(static_cast<double>(low) + static_cast<double>(s)) / _factor;
            if (_labels.empty() || _labels.back() != label) {
                _labels.push_back(label);
            }
            _slots[s] = static_cast<std::uint32_t>(_labels.size() - 1);
        }
    }

    template <typename ForEachKey>
    void build_sorted(std::size_t count, ForEachKey for_each_key) {
        _labels.reserve(count);
        for_each_key([&](T key) { _labels.push_back(round_to_decimals(key, _prec)); });
        std::sort(_labels.begin(), _labels.end());
        _labels.erase(std::unique(_labels.begin(), _labels.end()), _labels.end());
        _labels.shrink_to_fit();
    }

    [[nodiscard]] std::size_t slot_of(T key) const {
        return static_cast<std::size_t>(static_cast<std::int64_t>(std::nearbyint(key * _factor)) - _low);
    }

    int _prec;
    T _factor;
    std::int64_t _low = 0;
    std::vector<std::uint32_t> _slots;
    std::vector<T> _labels;
};

}  // namespace elutra::corvane
