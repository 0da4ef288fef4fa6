#pragma once
// Where a long run's console lines go from Python, and how Ctrl-C stops it.
//
// The run works with the GIL released. Each finished line is handed to sys.stdout (or dropped)
// with the GIL briefly taken back, and at its cancel points the run asks check_interrupt(), which
// runs Python's signal handlers: a KeyboardInterrupt (or whatever a handler raises) is kept and
// the run is stopped with elutra::Cancelled, which Elutra's runs let pass, saving what is done.
// An exception raised while Python writes a line (Ctrl-C arrives there too) is kept the same way.
// Back at the binding, run_interruptible raises the kept Python exception instead.

#include <pybind11/pybind11.h>

#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "io/error.hpp"

namespace elutra::python {

namespace py = pybind11;

class PythonConsole {
public:
    // echo: lines go to sys.stdout, else nowhere. lines_cancel: every line the calling thread
    // finishes is a cancel point (for runs whose only regular output is one line per item).
    PythonConsole(bool echo, bool lines_cancel);
    PythonConsole(const PythonConsole&) = delete;
    PythonConsole& operator=(const PythonConsole&) = delete;

    [[nodiscard]] std::ostream& out() { return _out; }
    // Runs the signal handlers (taking the GIL); throws Cancelled when one raised.
    void check_interrupt();
    // With the GIL held: raises the exception a signal handler raised during the run, if any.
    void raise_if_interrupted();

private:
    // No put area: every character reaches the console, which sees each finished line.
    class LineBuffer : public std::streambuf {
    public:
        explicit LineBuffer(PythonConsole& console) : _console(console) {}

    protected:
        int sync() override;
        int_type overflow(int_type character) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;

    private:
        // The pending text when it is to be passed on (now whole lines), else nothing.
        std::string append(const char* text, std::size_t count);
        std::string take_all();
        void pass_on(const std::string& text);

        PythonConsole& _console;
        std::mutex _mutex;  // the runs' worker threads may write too
        std::string _pending;
    };

    // Text that ends a line (or is flushed); a cancel point when lines cancel.
    void receive(const std::string& text, bool line_finished);

    bool _echo;
    bool _lines_cancel;
    std::thread::id _owner = std::this_thread::get_id();
    std::optional<py::error_already_set> _interrupt;
    LineBuffer _buffer{*this};
    std::ostream _out{&_buffer};
};

// Calls work() with the GIL released; a run stopped by Ctrl-C raises KeyboardInterrupt.
template <typename Work>
auto run_interruptible(PythonConsole& console, Work&& work) {
    try {
        auto result = [&] {
            const py::gil_scoped_release release;
            return work();
        }();
        // A run without cancel points (or one that ended before its next) stops here.
        console.raise_if_interrupted();
        return result;
    } catch (const Cancelled&) {
        console.raise_if_interrupted();
        throw;
    }
}

}  // namespace elutra::python
