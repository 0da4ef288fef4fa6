#include "gui/console_to_log.hpp"

#include <iostream>

namespace elutra::gui {

ConsoleToLog::TeeBuffer::TeeBuffer(std::streambuf* console, LogLevel fallback, const LogLineSink& sink)
    : _console(console), _fallback(fallback), _sink(sink) {}

void ConsoleToLog::TeeBuffer::take(char c) {
    if (c == '\n') {
        flush_line();
    } else if (c == '\r') {
        _line.clear();  // a console redraw of the same line (a progress bar): only its last state is logged
    } else {
        _line.push_back(c);
    }
}

void ConsoleToLog::TeeBuffer::flush_line() {
    if (_line.empty()) {
        return;
    }
    const std::string line = std::move(_line);
    _line.clear();
    try {
        _sink(level_of_line(line, _fallback), line);
    } catch (const std::exception&) {
        // A log that cannot take the line must not break the run that printed it; the console has it.
    }
}

ConsoleToLog::TeeBuffer::int_type ConsoleToLog::TeeBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    _console->sputc(traits_type::to_char_type(c));
    take(traits_type::to_char_type(c));
    return c;
}

std::streamsize ConsoleToLog::TeeBuffer::xsputn(const char* text, std::streamsize count) {
    _console->sputn(text, count);
    for (std::streamsize i = 0; i < count; ++i) {
        take(text[i]);
    }
    return count;
}

int ConsoleToLog::TeeBuffer::sync() { return _console->pubsync(); }

ConsoleToLog::ConsoleToLog(LogLineSink sink)
    : _sink(std::move(sink)),
      _out(std::cout.rdbuf(), LogLevel::info, _sink),
      _err(std::cerr.rdbuf(), LogLevel::error, _sink) {
    std::cout.rdbuf(&_out);
    std::cerr.rdbuf(&_err);
}

ConsoleToLog::~ConsoleToLog() {
    std::cout.rdbuf(_out.console());
    std::cerr.rdbuf(_err.console());
    _out.flush_line();
    _err.flush_line();
}

}  // namespace elutra::gui
