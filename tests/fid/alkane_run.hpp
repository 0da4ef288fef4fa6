#pragma once
// Run data of one synthetic sample "S1" with a label at every true peak (placed as a user clicks,
// within ±0.02 min of the apex), plus any extra labels, on the columns "Time (min)" and "Value (pA)".

#include <random>
#include <string>
#include <vector>

#include "fid/run_data.hpp"
#include "synthetic_chromatogram.hpp"

namespace elutra::fid {

inline RunData alkane_run(const testing::Chromatogram& c, std::vector<std::string> extra_labels = {},
                          std::vector<double> extra_times = {}) {
    RunData run;
    SampleRecord record;
    record.raw_data.columns = {{"Time (min)", c.time}, {"Value (pA)", c.signal}};
    run.samples.insert_or_assign("S1", record);
    IntegrationMetadata meta;
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> click(-0.02, 0.02);  // the user marks near the apex
    for (const auto& p : c.peaks) {
        meta.labels.push_back(p.label);
        meta.retention_times.push_back(p.apex() + click(generator));
    }
    meta.labels.insert(meta.labels.end(), extra_labels.begin(), extra_labels.end());
    meta.retention_times.insert(meta.retention_times.end(), extra_times.begin(), extra_times.end());
    meta.time_column = "Time (min)";
    meta.signal_column = "Value (pA)";
    run.integration_metadata = meta;
    return run;
}

}  // namespace elutra::fid
