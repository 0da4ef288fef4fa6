#pragma once
// What a conversion wrote.

#include <optional>
#include <string>
#include <vector>

namespace elutra::conversion {

struct ConversionResult {
    std::string input_path;
    std::string output_path;
    std::vector<std::string> files_exported;  // in writing order
    // Text exports in which no table was found; IC-MS conversion only.
    std::optional<std::vector<std::string>> files_skipped;
};

}  // namespace elutra::conversion
