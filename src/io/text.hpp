#pragma once
// Small text helpers shared by every reader of text files and typed answers.

#include <string>
#include <string_view>
#include <vector>

namespace elutra::io {

// The text without leading and trailing white space (space, tab, line ends, \f, \v).
std::string_view trim(std::string_view text);
// Lines split at "\n", "\r\n" and "\r", without their line ends; views into text.
std::vector<std::string_view> split_lines(std::string_view text);
// Tokens separated by runs of white space.
std::vector<std::string> split_whitespace(std::string_view text);

}  // namespace elutra::io
