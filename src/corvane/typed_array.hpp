#pragma once
// The typed arrays of a data file. Element types are kept as the instrument
// stores them, because they decide how numbers print: integers as plain
// integers, 32-bit floats as the shortest text of a 32-bit float, 64-bit floats
// as the shortest text of a 64-bit float.

#include <Eigen/Core>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace elutra::corvane {

// One-dimensional: retention times, or the labels of the columns.
using Array = std::variant<std::vector<std::uint32_t>, std::vector<std::int64_t>, std::vector<std::uint64_t>,
                           std::vector<float>, std::vector<double>, std::vector<std::string>>;

template <typename T>
using RowMatrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages. A
// spectrum matrix is several times the size of its file; with 4 KiB pages, faulting in and
// zeroing them page by page cost more than decoding the file. Only advice: nothing changes where
// it is not supported.
void advise_huge_pages(void* data, std::size_t bytes);

// A rows × cols matrix for the parsers to fill, its memory advised as above before it is first
// touched; uninitialised, for parsers that zero their rows on several threads.
template <typename T>
RowMatrix<T> advised_matrix(std::size_t rows, std::size_t cols) {
    RowMatrix<T> matrix(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
    advise_huge_pages(matrix.data(), rows * cols * sizeof(T));
    return matrix;
}

template <typename T>
RowMatrix<T> zero_matrix(std::size_t rows, std::size_t cols) {
    RowMatrix<T> matrix = advised_matrix<T>(rows, cols);
    matrix.setZero();
    return matrix;
}

// Two-dimensional, row-major: one row per retention time, one column per label.
using Matrix = std::variant<RowMatrix<std::uint32_t>, RowMatrix<std::int64_t>, RowMatrix<std::uint64_t>,
                            RowMatrix<float>, RowMatrix<double>>;

[[nodiscard]] std::size_t array_size(const Array& array);
[[nodiscard]] bool is_text(const Array& array);
[[nodiscard]] std::size_t matrix_rows(const Matrix& matrix);
[[nodiscard]] std::size_t matrix_cols(const Matrix& matrix);

// Element text as the CSV writes it.
void append_element(std::string& out, std::uint32_t value);
void append_element(std::string& out, std::int64_t value);
void append_element(std::string& out, std::uint64_t value);
void append_element(std::string& out, float value);
void append_element(std::string& out, double value);
void append_element(std::string& out, const std::string& value);
// Retention times print as 64-bit floats whatever their stored width (a 32-bit 0.1 widens
// to 0.10000000149011612).
void append_time(std::string& out, const Array& xlabels, std::size_t index);

// Abbreviated forms for summaries: "[a b c ... x y z]", rows of a matrix on their own lines.
[[nodiscard]] std::string array_summary(const Array& array);
[[nodiscard]] std::string matrix_summary(const Matrix& matrix);

}  // namespace elutra::corvane
