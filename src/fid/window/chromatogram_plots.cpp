/*
 * Draws raw FID chromatograms, either for one sample or for every sample of a cluster overlaid.
 * Axis data and labels come from the time and signal column names in the run's integration
 * metadata, and these must be set before any figure is made.
 */
#include "fid/window/chromatogram_plots.hpp"

#include "fid/clustering.hpp"
#include "io/error.hpp"

namespace elutra::fid {

namespace {

// Colour indices cycle through "C0" to "C9", so the 13th overlaid sample (colour 12) gets "C2".
constexpr int cycle_colours = 10;

// Throws KeyError unless the metadata exists and names both columns.
const IntegrationMetadata& named_columns(const RunData& data_dict) {
    const auto& meta = data_dict.integration_metadata;
    if (!meta || !meta->time_column || !meta->signal_column) {
        throw KeyError("The run data does not name its time and signal columns.");
    }
    return *meta;
}

void plot_sample(figure::Axes& axes, const SampleRecord& record, const IntegrationMetadata& meta, int colour) {
    axes.plot(record.raw_data.column(*meta.time_column), record.raw_data.column(*meta.signal_column),
              {.color = figure::color("C" + std::to_string(colour % cycle_colours)), .width = 1.0});
}

void label_axes(figure::Axes& axes, const IntegrationMetadata& meta, const std::string& title) {
    axes.set_xlabel(*meta.time_column);
    axes.set_ylabel(*meta.signal_column);
    axes.set_title(title);
}

}  // namespace

figure::Figure plot_chromatogram(const RunData& data_dict, const std::string& key) {
    const IntegrationMetadata& meta = named_columns(data_dict);
    figure::Figure fig(10.0, 5.0);
    plot_sample(fig.axes(0), data_dict.samples.at(key), meta, 0);
    label_axes(fig.axes(0), meta, key);
    return fig;
}

figure::Figure plot_chromatogram_cluster(const RunData& data_dict, const std::string& cluster) {
    const IntegrationMetadata& meta = named_columns(data_dict);
    figure::Figure fig(10.0, 5.0);
    int colour = 0;
    for (const auto& [name, record] : data_dict.samples) {
        if (in_cluster(record, cluster)) plot_sample(fig.axes(0), record, meta, colour++);
    }
    // colour counts the plotted samples, so zero means that no sample matched the cluster.
    if (colour == 0) throw ValueError("No sample belongs to cluster '" + cluster + "'.");
    label_axes(fig.axes(0), meta, "Cluster " + cluster);
    return fig;
}

}  // namespace elutra::fid
