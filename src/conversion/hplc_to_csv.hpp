#pragma once
// Agilent .D directories in a parent folder to one CSV file each (the MS data in the
// reader's CSV text: "RT (min)" then one column per m/z label).

#include <iosfwd>
#include <optional>
#include <string>

#include "conversion/conversion_result.hpp"

namespace elutra::conversion {

// Asks for the parent folder on the console when base_path is absent. Output goes to
// output_base_path, or "elutra - raw hplc csv" inside the parent folder. A reader
// error ends the conversion (files already written stay) and names the directory.
ConversionResult hplc_to_csv(const std::optional<std::string>& base_path,
                             const std::optional<std::string>& output_base_path, std::istream& in,
                             std::ostream& out);
ConversionResult hplc_to_csv(const std::optional<std::string>& base_path = std::nullopt,
                             const std::optional<std::string>& output_base_path = std::nullopt);

// The output file name of a .D directory: every ".D" replaced by ".csv".
std::string csv_name_for(std::string directory_name);

}  // namespace elutra::conversion
