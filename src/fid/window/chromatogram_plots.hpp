#pragma once
// Overview figures of FID run data: one sample's raw chromatogram, or every sample of a cluster
// overlaid. The figures are not shown; callers show or save them.

#include <string>

#include "fid/run_data.hpp"
#include "figure/figure.hpp"

namespace elutra::fid {

// The raw signal of sample `key` against time, titled with the sample name. KeyError when the
// sample or the run's column names are missing.
[[nodiscard]] figure::Figure plot_chromatogram(const RunData& data_dict, const std::string& key);

// The raw signals of every sample in the cluster (see clustering.hpp), one colour each, titled
// "Cluster {cluster}". ValueError when no sample belongs to the cluster.
[[nodiscard]] figure::Figure plot_chromatogram_cluster(const RunData& data_dict, const std::string& cluster);

}  // namespace elutra::fid
