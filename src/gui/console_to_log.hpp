#pragma once
// Routes what a run prints on standard output and standard error to a page's log as
// well, line by line with its level, while the console keeps its copy. The drivers and
// analysis windows talk to the console; this is how the desktop user hears them.
//
//   const ConsoleToLog routed([&](LogLevel level, const std::string& line) { ... });
//   run();  // every printed line reaches the lambda

#include <functional>
#include <streambuf>
#include <string>

#include "gui/run_log.hpp"

namespace elutra::gui {

using LogLineSink = std::function<void(LogLevel, const std::string&)>;

class ConsoleToLog {
public:
    explicit ConsoleToLog(LogLineSink sink);
    // Hands on an unfinished last line and gives the console its own buffers back.
    ~ConsoleToLog();
    ConsoleToLog(const ConsoleToLog&) = delete;
    ConsoleToLog& operator=(const ConsoleToLog&) = delete;

private:
    // Writes through to the console's buffer and collects complete lines for the sink.
    class TeeBuffer : public std::streambuf {
    public:
        TeeBuffer(std::streambuf* console, LogLevel fallback, const LogLineSink& sink);
        void flush_line();
        [[nodiscard]] std::streambuf* console() const { return _console; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        void take(char c);

        std::streambuf* _console;
        LogLevel _fallback;
        const LogLineSink& _sink;
        std::string _line;
    };

    LogLineSink _sink;
    TeeBuffer _out;
    TeeBuffer _err;
};

}  // namespace elutra::gui
