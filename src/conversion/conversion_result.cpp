/*
 * Turns a conversion result into the lines shown to the user: a warning when nothing was exported,
 * then passed-over entries, skipped text exports and failures, each group under a heading with its
 * count.
 */
#include "conversion/conversion_result.hpp"

namespace elutra::conversion {
namespace {

void add_notes(std::vector<std::string>& lines, const std::string& heading, const std::vector<ConversionNote>& notes) {
    if (notes.empty()) {
        return;
    }
    lines.push_back(heading + " (" + std::to_string(notes.size()) + "):");
    for (const auto& note : notes) {
        // Errors usually name their path already.
        const bool named = note.reason.find(note.path) != std::string::npos;
        lines.push_back("  " + (named ? note.reason : note.path + ": " + note.reason));
    }
}

}  // namespace

std::vector<std::string> report_lines(const ConversionResult& result) {
    std::vector<std::string> lines;
    if (result.files_exported.empty()) {
        lines.push_back("Warning: no file was exported from " + result.input_path +
                        ", and no output folder was created.");
        // A base that is itself a .D folder holds no .D folders inside, so the hint names that
        // likely mistake.
        if (result.input_path.ends_with(".D") || result.input_path.ends_with(".D/")) {
            lines.push_back("  " + result.input_path +
                            " is itself a .D folder: choose the folder that holds the .D folders.");
        }
    }
    add_notes(lines, "Passed over", result.passed_over);
    // files_skipped may be absent; absent or empty, it prints no heading.
    if (result.files_skipped && !result.files_skipped->empty()) {
        lines.push_back("Skipped " + std::to_string(result.files_skipped->size()) +
                        " file(s) without a chromatogram table:");
        for (const auto& path : *result.files_skipped) {
            lines.push_back("  " + path);
        }
    }
    add_notes(lines, "Could not convert", result.failures);
    return lines;
}

}  // namespace elutra::conversion
