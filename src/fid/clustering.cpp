/*
 * Picks out the samples of one cluster. Cluster labels are collected once each, in order of first
 * appearance. A record belongs to a cluster when its "cluster" entry, read as JSON, matches the
 * cluster's text.
 */
#include "fid/clustering.hpp"

#include <algorithm>

#include "io/json.hpp"

namespace elutra::fid {

std::vector<std::string> get_cluster_labels(const Categorization& categorized) {
    std::vector<std::string> labels;
    for (const auto& [name, label] : categorized) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
    }
    return labels;
}

bool in_cluster(const SampleRecord& record, const std::string& cluster) {
    const std::string* entry = record.other_entries.find("cluster");
    if (!entry) return false;
    const io::JsonDocument value = io::parse_json(*entry, "the \"cluster\" entry");
    // A JSON string is compared by its decoded text, and any other value by its stored raw text,
    // so the number 2 matches "2".
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength()) == cluster;
    return *entry == cluster;
}

RunData samples_in_cluster(const RunData& data_dict, const std::string& cluster) {
    RunData selected;
    for (const auto& [name, record] : data_dict.samples) {
        if (in_cluster(record, cluster)) selected.samples.insert_or_assign(name, record);
    }
    return selected;
}

}  // namespace elutra::fid
