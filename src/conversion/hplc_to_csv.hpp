#pragma once
// Agilent .D directories in a parent folder to one CSV file per MS file (the MS data in the
// reader's CSV text: "RT (min)" then one column per m/z label).

#include <iosfwd>
#include <optional>
#include <string>

#include "conversion/conversion_result.hpp"

namespace elutra::conversion {

// Asks for the parent folder on the console when base_path is absent. Output goes to
// output_base_path, or "elutra - raw hplc csv" inside the parent folder; the folder is created
// with the first file written, so a conversion that finds nothing creates nothing.
// The first MS file of a directory gives csv_name_for(directory); every further one gets the
// name of its MS file appended ("S01_MSD2.csv"). Entries that are not upper-case ".D" folders
// and directories without MS files are listed in passed_over.
// A directory that cannot be read (a reader error, an MS file the reader does not take, a
// folder that cannot be listed) ends the conversion with an error naming it, files already
// written staying; with keep_going it is listed in failures and the next one is converted.
ConversionResult hplc_to_csv(const std::optional<std::string>& base_path,
                             const std::optional<std::string>& output_base_path, std::istream& in,
                             std::ostream& out, bool keep_going = false);
ConversionResult hplc_to_csv(const std::optional<std::string>& base_path = std::nullopt,
                             const std::optional<std::string>& output_base_path = std::nullopt,
                             bool keep_going = false);

// The output file name of a .D directory: every ".D" replaced by ".csv".
std::string csv_name_for(std::string directory_name);

}  // namespace elutra::conversion
