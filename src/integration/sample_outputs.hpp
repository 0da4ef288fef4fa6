#pragma once
// What one group's analysis puts into its sample's outputs, the same for a run and for the
// re-integration of one sample.

#include <string>
#include <vector>

#include "analysis/peak_records.hpp"
#include "integration/results_table.hpp"
#include "integration/sample_record.hpp"
#include "model/gdgt_meta_set.hpp"

namespace elutra::integration {

// Opens the group in the record and sets every compound of the group: its first area in the row
// and its peak record. A compound that got neither a peak nor a "No peak" marker is an empty cell
// (NaN), never an area of zero, and is returned.
std::vector<std::string> add_group_outputs(const std::string& group_name, const model::TraceCompoundMap& gdgt_dict,
                                           const analysis::PeakResults& peak_results, ResultsRow& row,
                                           SampleRecord& record);

}  // namespace elutra::integration
