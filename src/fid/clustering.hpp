#pragma once
// The pre-categorized path of an FID run: a categorization maps sample names to cluster labels, and
// a run integrates the samples of one cluster at a time, those whose record carries a matching
// "cluster" entry.

#include <string>
#include <vector>

#include "fid/ordered_map.hpp"
#include "fid/run_data.hpp"

namespace elutra::fid {

// Sample name to cluster label.
using Categorization = OrderedMap<std::string>;

// The distinct cluster labels of a categorization, in order of first appearance.
[[nodiscard]] std::vector<std::string> get_cluster_labels(const Categorization& categorized);

// True when the record's "cluster" entry is the text `cluster` (a non-text entry matches its JSON
// text, so the number 2 matches "2").
[[nodiscard]] bool in_cluster(const SampleRecord& record, const std::string& cluster);

// The samples of data_dict in that cluster, in run order, with no "Integration Metadata".
[[nodiscard]] RunData samples_in_cluster(const RunData& data_dict, const std::string& cluster);

}  // namespace elutra::fid
