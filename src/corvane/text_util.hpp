#pragma once
// Small text helpers for the vendors' side files and header strings.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elutra::corvane {

// The bytes with every non-ASCII byte and every NUL dropped.
[[nodiscard]] std::string ascii_text(std::string_view bytes);
// Lines split at "\n", "\r\n" and "\r", without their line ends, as owned texts (the
// text is often a temporary file content).
[[nodiscard]] std::vector<std::string> split_lines(std::string_view text);
// Pieces between every occurrence of separator (an empty text gives one empty piece).
[[nodiscard]] std::vector<std::string> split_text(std::string_view text, std::string_view separator);
[[nodiscard]] bool starts_with(std::string_view text, std::string_view prefix);
[[nodiscard]] std::optional<long long> parse_integer(std::string_view text);

}  // namespace elutra::corvane
