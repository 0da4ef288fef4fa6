#pragma once
// What a conversion wrote, and what it left alone or could not convert.

#include <optional>
#include <string>
#include <vector>

namespace elutra::conversion {

// An entry of the input folder and why it was not converted.
struct ConversionNote {
    std::string path;
    std::string reason;
};

struct ConversionResult {
    std::string input_path;
    std::string output_path;
    std::vector<std::string> files_exported;  // in writing order
    // Text exports in which no table was found; IC-MS conversion only.
    std::optional<std::vector<std::string>> files_skipped;
    // Entries that the naming rules leave alone, or that hold nothing to convert.
    std::vector<ConversionNote> passed_over;
    // With keep_going: the entries that failed, with the error; the conversion went on after each.
    std::vector<ConversionNote> failures;
};

// The lines a user reads after a conversion: a warning when nothing was exported, then what was
// passed over, skipped and failed, one entry per line.
std::vector<std::string> report_lines(const ConversionResult& result);

}  // namespace elutra::conversion
