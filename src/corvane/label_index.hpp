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
#include "io/ordered_pool.hpp"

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
// The keys come from `items` items (pairs, scans, distinct raw values: whatever the
// caller counts): for_each_key_in(first, last, visit) calls visit(key) for every key of
// items first .. last - 1. Runs of items are read side by side on all cores, and every
// item is visited twice, so keys are decoded again rather than stored. `what` names the
// keys' file for errors.
template <typename T>
class LabelTable {
public:
    template <typename ForEachKeyIn>
    LabelTable(int prec, std::size_t items, ForEachKeyIn for_each_key_in, const std::string& what)
        : _factor(decimal_factor<T>(prec)), _scalable(std::isfinite(_factor)) {
        const std::vector<std::size_t> bounds = item_runs(items);
        const std::size_t runs = bounds.size() - 1;
        const auto extents = io::run_in_order<Extent>(runs, runs, [&](std::size_t run) {
            Extent extent;
            for_each_key_in(bounds[run], bounds[run + 1], [&](T key) {
                if (!std::isfinite(key)) {
                    throw ParseError(what + ": a mass or wavelength value is not a finite number.");
                }
                const T value = scaled(key);
                extent.low = std::min(extent.low, value);
                extent.high = std::max(extent.high, value);
                ++extent.count;
            });
            return extent;
        });
        Extent all;
        for (const Extent& extent : extents) {
            all.low = std::min(all.low, extent.low);
            all.high = std::max(all.high, extent.high);
            all.count += extent.count;
        }
        if (all.count == 0) {
            return;
        }
        const double range = static_cast<double>(all.high) - static_cast<double>(all.low);
        const double dense_limit = static_cast<double>(std::max<std::size_t>(std::size_t{1} << 20, all.count));
        if (_scalable && std::isfinite(all.high) && std::abs(all.low) < 0x1p62 && std::abs(all.high) < 0x1p62 &&
            range < dense_limit) {
            build_slots(static_cast<std::int64_t>(all.low), static_cast<std::size_t>(range) + 1, bounds,
                        for_each_key_in);
        } else {
            for_each_key_in(0, items, [&](T key) { _labels.push_back(unscaled(scaled(key))); });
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
    struct Extent {
        T low = std::numeric_limits<T>::infinity();
        T high = -std::numeric_limits<T>::infinity();
        std::size_t count = 0;
    };

    // Boundaries of runs of about equal numbers of items, one per core (one for few items).
    static std::vector<std::size_t> item_runs(std::size_t items) {
        constexpr std::size_t items_worth_a_thread = 1 << 14;
        const std::size_t runs =
            std::clamp<std::size_t>(items / items_worth_a_thread, 1, io::core_count());
        std::vector<std::size_t> bounds;
        for (std::size_t run = 0; run <= runs; ++run) bounds.push_back(items * run / runs);
        return bounds;
    }

    // Whole scaled keys over a modest span: a table from scaled key to column. Each run marks
    // the keys it meets in a table of its own; the marks are merged afterwards.
    template <typename ForEachKeyIn>
    void build_slots(std::int64_t base, std::size_t span, const std::vector<std::size_t>& bounds,
                     ForEachKeyIn& for_each_key_in) {
        const std::size_t runs = bounds.size() - 1;
        const auto marks = io::run_in_order<std::vector<unsigned char>>(runs, runs, [&](std::size_t run) {
            std::vector<unsigned char> seen(span, 0);
            for_each_key_in(bounds[run], bounds[run + 1], [&](T key) {
                seen[static_cast<std::size_t>(static_cast<std::int64_t>(scaled(key)) - base)] = 1;
            });
            return seen;
        });
        constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
        _base = base;
        _slots.assign(span, absent);
        for (std::size_t s = 0; s < span; ++s) {
            if (std::none_of(marks.begin(), marks.end(), [s](const std::vector<unsigned char>& seen) { return seen[s] != 0; })) {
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
