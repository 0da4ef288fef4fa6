/*
 * Turns typed arrays and matrices into text. Each element type has its own append_element
 * overload, so printing follows the stored type, and std::visit sends each variant to the right
 * one. abbreviated builds the "[a b c ... x y z]" form for summaries, and a matrix summary nests
 * it, with columns inside rows. advise_huge_pages only gives the kernel a hint about a buffer's
 * memory.
 */
#include "corvane/typed_array.hpp"

// Huge-page advice is a Linux hint; elsewhere the arrays simply go without it.
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include <charconv>
#include <cstdint>

#include "io/number_text.hpp"

namespace elutra::corvane {
namespace {

constexpr std::size_t summary_edge = 3;  // items shown at each end of a long array

template <typename T>
void append_integer(std::string& out, T value) {
    // 24 characters hold any 64-bit integer in decimal, which is at most 20 digits plus a sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// "[a b c ... x y z]" over count items produced by append_item(out, i).
template <typename AppendItem>
std::string abbreviated(std::size_t count, std::string_view separator, AppendItem append_item) {
    std::string out = "[";
    // Only more than six items are shortened; seven items print items 0, 1, 2, "...", then 4, 5,
    // 6.
    const bool shorten = count > 2 * summary_edge;
    for (std::size_t i = 0; i < count; ++i) {
        if (shorten && i == summary_edge) {
            out += separator;
            out += "...";
            // The jump skips the middle: with count 10, i goes from 3 to 7, and the usual
            // separator step then prints items 7, 8 and 9 after the ellipsis.
            i = count - summary_edge;
        }
        if (i > 0) {
            out += separator;
        }
        append_item(out, i);
    }
    out += ']';
    return out;
}

}  // namespace

void advise_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge_page = std::uintptr_t{1} << 21;
    // The start rounds up and the end rounds down to a 2 MiB boundary; data at 0x100000 of 3 MiB
    // gives begin 0x200000 and end 0x400000.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge_page - 1) & ~(huge_page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge_page - 1);
    // A buffer that holds no whole aligned 2 MiB page gives end <= begin and is left alone.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void append_element(std::string& out, std::uint32_t value) { append_integer(out, value); }
void append_element(std::string& out, std::int64_t value) { append_integer(out, value); }
void append_element(std::string& out, std::uint64_t value) { append_integer(out, value); }
void append_element(std::string& out, float value) { io::append_float(out, value); }
void append_element(std::string& out, double value) { io::append_double(out, value); }
void append_element(std::string& out, const std::string& value) { out += value; }

void append_time(std::string& out, const Array& xlabels, std::size_t index) {
    std::visit(
        [&](const auto& values) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            if constexpr (std::is_arithmetic_v<T>) {
                io::append_double(out, static_cast<double>(values[index]));
            } else {
                out += values[index];
            }
        },
        xlabels);
}

std::size_t array_size(const Array& array) {
    return std::visit([](const auto& values) { return values.size(); }, array);
}

bool is_text(const Array& array) { return std::holds_alternative<std::vector<std::string>>(array); }

std::size_t matrix_rows(const Matrix& matrix) {
    return std::visit([](const auto& m) { return static_cast<std::size_t>(m.rows()); }, matrix);
}

std::size_t matrix_cols(const Matrix& matrix) {
    return std::visit([](const auto& m) { return static_cast<std::size_t>(m.cols()); }, matrix);
}

std::string array_summary(const Array& array) {
    return std::visit(
        [](const auto& values) {
            return abbreviated(values.size(), " ",
                               [&](std::string& out, std::size_t i) { append_element(out, values[i]); });
        },
        array);
}

std::string matrix_summary(const Matrix& matrix) {
    return std::visit(
        [](const auto& m) {
            const auto row_text = [&](std::string& out, std::size_t r) {
                // Each row is abbreviated like an array, and rows are joined by a newline and a
                // space so they line up under the outer bracket.
                out += abbreviated(static_cast<std::size_t>(m.cols()), " ", [&](std::string& o, std::size_t c) {
                    append_element(o, m(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)));
                });
            };
            return abbreviated(static_cast<std::size_t>(m.rows()), "\n ", row_text);
        },
        matrix);
}

}  // namespace elutra::corvane
