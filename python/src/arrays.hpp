#pragma once
// NumPy arrays over a data file's own storage. The arrays are read-only views: their base is the
// Python object that owns the file, so the file lives as long as any array over it.

#include <pybind11/numpy.h>

#include "corvane/typed_array.hpp"

namespace elutra::python {

namespace py = pybind11;

// One-dimensional; text labels become a NumPy array of str (a copy: NumPy has no view of them).
[[nodiscard]] py::array array_view(const corvane::Array& array, const py::handle& owner);
// Rows × columns, C order. Without an owner (an empty handle) both functions copy.
[[nodiscard]] py::array matrix_view(const corvane::Matrix& matrix, const py::handle& owner);

}  // namespace elutra::python
