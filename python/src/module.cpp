// The extension module `_elutra`; the package `elutra` re-exports it with its Python helpers.
#include "bindings.hpp"

namespace elutra::python {

std::string path_argument(const py::handle& path) {
    const py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    return encoded;
}

// PyUnicode_DecodeUTF8 with "replace" turns invalid UTF-8 into U+FFFD instead of failing. A null
// result means Python has already set an exception, which is rethrown. reinterpret_steal takes
// over the new reference.
py::str text(const std::string& value) {
    PyObject* decoded = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace");
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// path_text undoes path_argument. os.fsdecode turns the bytes back into str, so a path that Python
// passed in comes back out unchanged.
py::str path_text(const std::string& value) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(value));
}

}  // namespace elutra::python

PYBIND11_MODULE(_elutra, module) {
    module.doc() = "Elutra's instrument reader, conversions and batch integration (the native part of elutra).";
    module.attr("__version__") = ELUTRA_VERSION;
    elutra::python::add_errors(module);
    elutra::python::add_reading(module);
    elutra::python::add_conversion(module);
    elutra::python::add_integration(module);
    elutra::python::add_fid_import(module);
}
