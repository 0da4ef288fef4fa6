#pragma once
// The parts of the extension module `_elutra`, each adding its functions and classes, and the
// conversions every part shares between Python objects and Elutra's values.

#include <pybind11/pybind11.h>

#include <string>

namespace elutra::python {

namespace py = pybind11;

void add_errors(py::module_& module);
void add_reading(py::module_& module);
void add_conversion(py::module_& module);
void add_integration(py::module_& module);
void add_fid_import(py::module_& module);

// A path argument: str, bytes or os.PathLike, in the file system's own encoding.
[[nodiscard]] std::string path_argument(const py::handle& path);
// Text from files for Python: UTF-8, with any byte that is not replaced rather than failing.
[[nodiscard]] py::str text(const std::string& value);
// A path for Python, undecodable bytes kept as the file system decodes them (os.fsdecode).
[[nodiscard]] py::str path_text(const std::string& value);

}  // namespace elutra::python
