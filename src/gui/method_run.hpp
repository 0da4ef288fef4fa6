#pragma once
// A method file applied to a folder from the desktop: the batch of `elutra-cli integrate --method`
// for HPLC, General and FID methods alike, and what the user is told when it ends.
//
//   const MethodRunSummary summary = run_method_file("m.json", "/data/run2", progress, std::cout);
//   QMessageBox::information(parent, "Run method", method_run_message(summary));

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "integration/hplc_integration.hpp"

namespace elutra::gui {

struct MethodRunSummary {
    std::filesystem::path output_folder;
    std::size_t samples_run = 0;         // the samples this run integrated
    std::vector<std::string> not_found;  // per sample with missing compounds: "S2: GDGT-2, GDGT-3"
    std::vector<std::string> failed;     // the samples that could not be integrated
    bool complete = false;               // every sample of the folder is integrated and none failed
};

// Loads the method (ValueError naming the field at fault), stamps it with this Elutra's version and
// runs it on the folder. progress is called before each group of each sample (FID: each sample) and
// may throw elutra::Cancelled to stop the run there; samples saved before stay saved.
MethodRunSummary run_method_file(const std::filesystem::path& method_path, const std::filesystem::path& folder,
                                 const integration::ProgressCallback& progress, std::ostream& out);

// The end of a run in a few lines: how many samples, which compounds were not found, which samples
// failed, and where the results are.
QString method_run_message(const MethodRunSummary& summary);

}  // namespace elutra::gui
