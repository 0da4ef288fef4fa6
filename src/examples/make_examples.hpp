#pragma once
// The example data a newcomer can open at once, made deterministically (the same bytes
// on every run) from known peaks. Each folder holds a "truth.json" with
// the true area and retention time of every peak (see examples/truth_file.hpp).

#include <filesystem>
#include <string_view>
#include <vector>

namespace elutra::examples {

// The folders inside the examples folder.
inline constexpr std::string_view agilent_raw_folder = "agilent_raw";  // S01.D ... S05.D
inline constexpr std::string_view waters_raw_folder = "waters_raw";    // W01.raw
inline constexpr std::string_view ic_ms_folder = "ic_ms";              // Cation_run1/, Anion_run1/
inline constexpr std::string_view hplc_csv_folder = "hplc_csv";        // S01.csv ... S05.csv
inline constexpr std::string_view general_csv_folder = "general_csv";  // run_01.csv ... run_03.csv
inline constexpr std::string_view gc_fid_folder = "gc_fid";            // GC_01.txt ... GC_05.txt

// Writes every example folder into dir (created when missing; files of the same name
// are replaced, anything else is left alone). Returns the folders written, in the
// order above. The HPLC CSV folder is the conversion of the Agilent folder.
std::vector<std::filesystem::path> make_examples(const std::filesystem::path& dir);

}  // namespace elutra::examples
