#pragma once
// The stored FID peak labels "peak_labels.json" (in the program's data folder by default): the
// labels that manual integration asks for, in order, and the two x limits of its window.
//
//   { "Peak Labels": ["C16", ...], "x limits": [3.0, 17.0] }   (indented by 4)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/number.hpp"

namespace elutra::fid {

inline constexpr std::string_view peak_labels_file_name = "peak_labels.json";

// The content of a label file. A key missing from the file is absent here.
struct PeakLabelData {
    std::optional<std::vector<std::string>> peak_labels;  // "Peak Labels"
    std::optional<std::vector<io::Number>> x_limits;      // "x limits", as written (3 or 3.0)

    friend bool operator==(const PeakLabelData&, const PeakLabelData&) = default;
};

// "peak_labels.json" in the program's data folder.
[[nodiscard]] std::filesystem::path default_peak_labels_path();

// C16 .. C32 with C20Z2 before C20, and the limits 3 and 17 (whole numbers).
[[nodiscard]] PeakLabelData default_peak_label_data();

// The file's content, or the built-in defaults when the file does not exist. ParseError when it is
// not JSON or its keys hold something else than texts and numbers.
[[nodiscard]] PeakLabelData load_peak_labels(const std::filesystem::path& path = default_peak_labels_path());

// Writes the file whole, indented by 4, with the keys that are present.
void save_peak_labels(const PeakLabelData& data, const std::filesystem::path& path = default_peak_labels_path());

}  // namespace elutra::fid
