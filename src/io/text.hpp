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
// True when text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);
// The text as UTF-8: well-formed sequences are kept, and every other byte is read as the Latin-1
// character of that value (a file named on an older system, "Probe_\xe9", becomes "Probe_é").
std::string to_valid_utf8(std::string_view text);
// The text with every byte that is not part of well-formed UTF-8 dropped.
std::string drop_invalid_utf8(std::string_view text);
// The bytes of a text file as UTF-8, told by their byte-order mark: UTF-16 (little or big endian)
// is converted, a UTF-8 mark is removed, and text without a mark is returned unchanged. In UTF-16,
// a surrogate without its partner and a last odd byte are dropped.
std::string decode_text(std::string_view bytes);
// Whether the bytes start with a UTF-16 byte-order mark.
bool has_utf16_mark(std::string_view bytes);

}  // namespace elutra::io
