#pragma once
// Console prompts of the scripting entries.

#include <iosfwd>
#include <string>
#include <string_view>

namespace elutra::io {

// Prints prompt to out (no line break added), reads one line from in and returns it
// without its line end. Throws EndOfInput when input is closed before a line arrives.
std::string prompt_line(std::string_view prompt, std::istream& in, std::ostream& out);
// The same on standard input and output.
std::string prompt_line(std::string_view prompt);

}  // namespace elutra::io
