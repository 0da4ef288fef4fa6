#include "python_stream.hpp"

#include <cstring>
#include <utility>

namespace elutra::python {

PythonConsole::PythonConsole(bool echo, bool lines_cancel) : _echo(echo), _lines_cancel(lines_cancel) {
    // A Cancelled thrown while writing must leave the stream's operator<< to reach the run.
    if (_lines_cancel) _out.exceptions(std::ios::badbit);
}

void PythonConsole::check_interrupt() {
    if (_interrupt) throw Cancelled("Interrupted.");
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
        _interrupt.emplace();  // takes the exception over from the interpreter
        throw Cancelled("Interrupted.");
    }
}

void PythonConsole::raise_if_interrupted() {
    if (!_interrupt) return;
    py::error_already_set interrupt = std::move(*_interrupt);
    _interrupt.reset();
    throw interrupt;
}

void PythonConsole::receive(const std::string& text, bool line_finished) {
    const bool owner = std::this_thread::get_id() == _owner;
    if (_echo) {
        const py::gil_scoped_acquire gil;
        try {
            const py::object stdout_ = py::module_::import("sys").attr("stdout");
            stdout_.attr("write")(text);
            stdout_.attr("flush")();
        } catch (py::error_already_set& failure) {
            // Ctrl-C while Python writes the line lands here: it stops the run like any other.
            // A worker thread's line cannot stop the run, so its failure is only reported.
            if (!owner || _interrupt) {
                failure.discard_as_unraisable(__func__);
            } else {
                _interrupt.emplace(std::move(failure));
            }
        }
    }
    if (owner && _lines_cancel && (line_finished || _interrupt)) check_interrupt();
}

int PythonConsole::LineBuffer::sync() {
    pass_on(take_all());
    return 0;
}

PythonConsole::LineBuffer::int_type PythonConsole::LineBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
    const char text = traits_type::to_char_type(character);
    pass_on(append(&text, 1));
    return character;
}

std::streamsize PythonConsole::LineBuffer::xsputn(const char* text, std::streamsize count) {
    pass_on(append(text, static_cast<std::size_t>(count)));
    return count;
}

std::string PythonConsole::LineBuffer::append(const char* text, std::size_t count) {
    const std::lock_guard lock(_mutex);
    _pending.append(text, count);
    if (std::memchr(text, '\n', count) == nullptr) return {};
    return std::exchange(_pending, {});
}

std::string PythonConsole::LineBuffer::take_all() {
    const std::lock_guard lock(_mutex);
    return std::exchange(_pending, {});
}

void PythonConsole::LineBuffer::pass_on(const std::string& text) {
    if (!text.empty()) _console.receive(text, text.back() == '\n');
}

}  // namespace elutra::python
