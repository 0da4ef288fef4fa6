/*
 * Reads one answer per prompt and drops a trailing carriage return, so CRLF and LF input give the
 * same text.
 */
#include "io/console.hpp"

#include <iostream>

#include "io/error.hpp"

namespace elutra::io {

std::string prompt_line(std::string_view prompt, std::istream& in, std::ostream& out) {
    out << prompt << std::flush;
    std::string line;
    // A last line without a line break still counts as an answer; only reading nothing throws.
    if (!std::getline(in, line)) {
        throw EndOfInput("No more input while waiting for an answer to: " + std::string(prompt));
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string prompt_line(std::string_view prompt) { return prompt_line(prompt, std::cin, std::cout); }

}  // namespace elutra::io
