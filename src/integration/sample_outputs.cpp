/*
 * Fills one group's share of a sample's outputs. For each compound reached through the group's
 * trace map, the first peak area goes into the results row and the peak record, or its absence,
 * goes into the JSON record. Compounds left with a NaN area are collected and returned.
 */
#include "integration/sample_outputs.hpp"

#include <cmath>
#include <limits>

namespace elutra::integration {

std::vector<std::string> add_group_outputs(const std::string& group_name, const model::TraceCompoundMap& gdgt_dict,
                                           const analysis::PeakResults& peak_results, ResultsRow& row,
                                           SampleRecord& record) {
    std::vector<std::string> empty;
    // The group must be opened first, because set_compound writes into the group opened last.
    record.begin_group(group_name);
    for (const auto& [trace, carried] : gdgt_dict) {
        for (const auto& compound : model::compound_names(carried)) {
            const analysis::PeakRecord* found = peak_results.find(compound);
            // A "No peak" marker keeps its 0.
            const double area = found != nullptr && !found->area.empty() ? found->area.front()
                                                                          : std::numeric_limits<double>::quiet_NaN();
            row.set(compound, area);
            if (std::isnan(area)) {
                empty.push_back(compound);
            }
            record.set_compound(compound, found);
        }
    }
    return empty;
}

}  // namespace elutra::integration
