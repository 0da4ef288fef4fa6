#pragma once
// IC-MS text exports, found in subfolders of a parent folder, to CSV files sorted
// into "cation", "anion" and "uncategorized" folders.

#include <iosfwd>
#include <optional>
#include <string>

#include "conversion/conversion_result.hpp"

namespace elutra::conversion {

// "cation" when the lower-cased name contains "cation", else "anion" when it
// contains "anion", else "uncategorized".
std::string classify_folder(const std::string& name);

// Progress lines ("[2/9] Cation_run1/a.txt -> cation/Cation_run1_a.csv") go to progress. The
// output root and its category folders are created with the first file written into them. A file
// that cannot be read or written ends the conversion; with keep_going a file that cannot be read
// is listed in failures instead (a write failure still ends it).
ConversionResult ic_ms_to_csv(const std::optional<std::string>& base_path,
                              const std::optional<std::string>& output_base_path, std::ostream& progress,
                              bool keep_going = false);
ConversionResult ic_ms_to_csv(const std::optional<std::string>& base_path = std::nullopt,
                              const std::optional<std::string>& output_base_path = std::nullopt,
                              bool keep_going = false);

}  // namespace elutra::conversion
