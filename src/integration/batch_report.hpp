#pragma once
// The one-page summary of a batch run, "Output_Elutra/batch_report.md": how it was made, what it
// did to every sample (compounds not found, failures) and links to every sample's figures.

#include <filesystem>

#include "integration/batch_run.hpp"

namespace elutra::integration {

// Replaces the file whole and gives its path.
std::filesystem::path write_batch_report(const BatchResult& result, const model::MethodStamp& stamp);

}  // namespace elutra::integration
