#include "arrays.hpp"

#include <type_traits>

#include "bindings.hpp"

namespace elutra::python {
namespace {

// A view is read-only, since the file is shared; a copy (no owner) belongs to the caller.
py::array read_only(py::array array, const py::handle& owner) {
    if (owner) array.attr("setflags")(py::arg("write") = false);
    return array;
}

}  // namespace

py::array array_view(const corvane::Array& array, const py::handle& owner) {
    return std::visit(
        [&owner](const auto& values) -> py::array {
            using Value = typename std::decay_t<decltype(values)>::value_type;
            if constexpr (std::is_same_v<Value, std::string>) {
                py::list texts;
                for (const auto& value : values) texts.append(text(value));
                // An explicit str dtype: an empty list would otherwise become float64.
                return py::module_::import("numpy").attr("array")(texts, py::arg("dtype") = "str");
            } else if (values.empty()) {
                return py::array_t<Value>(0);  // no storage to view
            } else {
                return read_only(py::array_t<Value>(static_cast<py::ssize_t>(values.size()), values.data(), owner), owner);
            }
        },
        array);
}

py::array matrix_view(const corvane::Matrix& matrix, const py::handle& owner) {
    return std::visit(
        [&owner](const auto& values) -> py::array {
            using Value = typename std::decay_t<decltype(values)>::Scalar;
            const std::vector<py::ssize_t> shape{values.rows(), values.cols()};
            if (values.size() == 0) return py::array_t<Value>(shape);
            return read_only(py::array_t<Value>(shape, values.data(), owner), owner);
        },
        matrix);
}

}  // namespace elutra::python
