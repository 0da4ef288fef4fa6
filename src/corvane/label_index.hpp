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

// The labels, ascending, and the column of every key in the order the keys came.
template <typename T>
struct LabelColumns {
    std::vector<T> labels;
    std::vector<std::uint32_t> columns;
};

// for_each_key(visit) calls visit(key) once for each of the `count` raw keys, in order.
// Keys are decoded once; `what` names the keys' file for errors.
template <typename T, typename ForEachKey>
LabelColumns<T> assign_label_columns(int prec, std::size_t count, ForEachKey for_each_key, const std::string& what) {
    const T factor = decimal_factor<T>(prec);
    const bool scalable = std::isfinite(factor);
    std::vector<T> scaled;
    scaled.reserve(count);
    T low = std::numeric_limits<T>::infinity();
    T high = -low;
    for_each_key([&](T key) {
        if (!std::isfinite(key)) {
            throw ParseError(what + ": a mass or wavelength value is not a finite number.");
        }
        const T value = scalable ? round_half_even(static_cast<T>(key * factor)) : key;
        low = std::min(low, value);
        high = std::max(high, value);
        scaled.push_back(value);
    });
    LabelColumns<T> result;
    result.columns.resize(scaled.size());
    if (scaled.empty()) {
        return result;
    }
    const double range = static_cast<double>(high) - static_cast<double>(low);
    const double dense_limit = static_cast<double>(std::max<std::size_t>(std::size_t{1} << 20, scaled.size()));
    if (scalable && std::isfinite(high) && std::abs(low) < 0x1p62 && std::abs(high) < 0x1p62 && range < dense_limit) {
        // Whole scaled keys over a modest span: a table from scaled key to column.
        constexpr std::uint32_t absent = std::numeric_limits<std::uint32_t>::max();
        const auto base = static_cast<std::int64_t>(low);
        const auto slot_of = [&](T value) { return static_cast<std::size_t>(static_cast<std::int64_t>(value) - base); };
        std::vector<std::uint32_t> slots(static_cast<std::size_t>(range) + 1, absent);
        for (const T value : scaled) {
            slots[slot_of(value)] = 0;
        }
        for (std::size_t s = 0; s < slots.size(); ++s) {
            if (slots[s] == absent) {
                continue;
            }
            const T label = static_cast<T>(static_cast<T>(base + static_cast<std::int64_t>(s)) / factor);
            if (result.labels.empty() || result.labels.back() != label) {
                result.labels.push_back(label);
            }
            slots[s] = static_cast<std::uint32_t>(result.labels.size() - 1);
        }
        for (std::size_t i = 0; i < scaled.size(); ++i) {
            result.columns[i] = slots[slot_of(scaled[i])];
        }
        return result;
    }
    // Otherwise sort the distinct rounded keys and find each by bisection.
    for (T& value : scaled) {
        value = scalable ? static_cast<T>(value / factor) : value;
    }
    result.labels = scaled;
    std::sort(result.labels.begin(), result.labels.end());
    result.labels.erase(std::unique(result.labels.begin(), result.labels.end()), result.labels.end());
    for (std::size_t i = 0; i < scaled.size(); ++i) {
        result.columns[i] = static_cast<std::uint32_t>(
            std::lower_bound(result.labels.begin(), result.labels.end(), scaled[i]) - result.labels.begin());
    }
    return result;
}

}  // namespace elutra::corvane
