#pragma once
// The figure of one automatically integrated FID sample, and the automatic run that saves it.

#include <filesystem>
#include <iostream>
#include <string>

#include "fid/auto_run.hpp"
#include "fid/run_data.hpp"
#include "figure/figure.hpp"

namespace elutra::fid {

// The corrected signal of the window with every fitted peak filled and labelled, viewed over the
// labelled times ± 10 % of their mean and up to 1.1 × the highest smoothed sample there.
[[nodiscard]] figure::Figure sample_figure(const SampleIntegration& window, const IntegrationMetadata& meta);

// integrate_sample, then saves the sample's figure as "{key}.png" at 300 dpi in figures_path.
RunData& run_peak_integrator(RunData& data_dict, const std::string& key, const model::FidParameters& settings,
                             const std::filesystem::path& figures_path, std::ostream& out = std::cout);

}  // namespace elutra::fid
