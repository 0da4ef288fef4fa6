#pragma once
// The GDGT example run: five lipid extracts measured by HPLC-APCI-MS in SIM mode on the
// 15 ion traces of the compound presets, with the C46 internal standard (m/z 744) drifting
// in retention time from run to run (the whole run shifts with it).

#include <cstdint>
#include <string>
#include <vector>

#include "examples/synthetic_trace.hpp"

namespace elutra::examples {

struct MsTrace {
    std::string id;         // the trace id of the presets, "1302"
    std::uint16_t raw_mz;   // the monitored m/z in 1/20 units as the instrument stores it
};

// The monitored ions in ascending m/z.
const std::vector<MsTrace>& gdgt_traces();

// The retention-time shift of each example run against the first, in minutes.
const std::vector<double>& gdgt_run_shifts();

// Samples "S01" to "S05" with every preset compound as one peak inside its group's window.
std::vector<SyntheticSample> gdgt_samples();

}  // namespace elutra::examples
