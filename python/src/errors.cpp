// Elutra's errors as Python exceptions of the matching kinds, with Elutra's messages.
#include <filesystem>

#include "bindings.hpp"
#include "io/error.hpp"

namespace elutra::python {
namespace {

// An OSError built from an error code becomes its subclass (FileNotFoundError, PermissionError…).
void set_os_error(const std::error_code& code, const char* message) {
    // The message passed is the full filesystem_error text, paths included.
    PyErr_SetObject(PyExc_OSError, py::make_tuple(code.value(), message).ptr());
}

// Tried in order with the first match winning. An Error of none of these kinds becomes
// RuntimeError, and a WriteError becomes a plain OSError with no error number.
PyObject* python_kind(const Error& error) {
    if (dynamic_cast<const FileNotFound*>(&error) != nullptr) return PyExc_FileNotFoundError;
    if (dynamic_cast<const ValueError*>(&error) != nullptr) return PyExc_ValueError;
    if (dynamic_cast<const KeyError*>(&error) != nullptr) return PyExc_KeyError;
    if (dynamic_cast<const WriteError*>(&error) != nullptr) return PyExc_OSError;
    if (dynamic_cast<const EndOfInput*>(&error) != nullptr) return PyExc_EOFError;
    return PyExc_RuntimeError;
}

}  // namespace

void add_errors(py::module_& module) {
    // Static, so the exception types outlive add_errors and the translator can reach them without
    // capturing anything. ParseError derives from ValueError, so Python code catching ValueError
    // also catches it.
    static const py::exception<ParseError> parse_error(module, "ParseError", PyExc_ValueError);
    parse_error.attr("__doc__") = "A data file whose content Elutra cannot understand.";
    static const py::exception<Cancelled> cancelled(module, "Cancelled", PyExc_RuntimeError);
    cancelled.attr("__doc__") = "A run that stopped before its end; the message says why.";
    py::register_exception_translator([](std::exception_ptr thrown) {
        // An exception matched by no catch here leaves the translator, and pybind11 then tries its
        // other translators.
        try {
            std::rethrow_exception(thrown);
        } catch (const ParseError& error) {
            // Caught before the Error branch, so it raises Elutra's own ParseError instead of the
            // kind python_kind would pick.
            PyErr_SetString(parse_error.ptr(), error.what());
        } catch (const Error& error) {
            PyErr_SetString(python_kind(error), error.what());
        } catch (const std::filesystem::filesystem_error& error) {
            set_os_error(error.code(), error.what());
        } catch (const Cancelled& stopped) {
            // Cancelled is given its reason() as the message, not what().
            PyErr_SetString(cancelled.ptr(), stopped.reason().c_str());
        }
    });
}

}  // namespace elutra::python
