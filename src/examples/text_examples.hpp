#pragma once
// Example folders of text data: IC-MS text exports, a General single-channel CSV folder
// and GC-FID text exports. Each writer returns the samples it wrote, named as the
// integration will name them, for the folder's truth file.

#include <filesystem>
#include <vector>

#include "examples/synthetic_trace.hpp"

namespace elutra::examples {

// "Cation_run1" and "Anion_run1" subfolders, each with the exports "std_mix.txt" and
// "river_water.txt"; sample names are those of the converted CSV files
// ("Cation_run1_std_mix").
std::vector<SyntheticSample> write_ic_ms_exports(const std::filesystem::path& folder);

// "run_01.csv" to "run_03.csv" with the columns "Time (min)" and "Signal": a UV trace of
// theobromine, theophylline and caffeine.
std::vector<SyntheticSample> write_general_csv(const std::filesystem::path& folder);

// "GC_01.txt" to "GC_05.txt": GC-FID exports of the n-alkanes C16 to C32.
std::vector<SyntheticSample> write_gc_fid_exports(const std::filesystem::path& folder);

}  // namespace elutra::examples
