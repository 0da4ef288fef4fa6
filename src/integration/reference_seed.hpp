#pragma once
// Reference peaks read back from a stored per-sample record, so a resumed run picks
// its first sample automatically from the last sample the user finished instead of
// asking for every peak again.

#include <filesystem>

#include "analysis/peak_records.hpp"

namespace elutra::integration {

// The areas, retention times and model types of every compound the record holds a
// peak record for (compounds stored as 0, i.e. never integrated, are left out).
// Empty when the file is missing or does not read as a record.
analysis::PeakResults reference_peaks_from_record(const std::filesystem::path& record_path);

}  // namespace elutra::integration
