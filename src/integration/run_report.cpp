/*
 * Formats the text printed at the end of a run. write_missing_compounds prints one warning line
 * for a sample with empty cells. write_run_summary prints either the nothing-to-do message, or the
 * sample count, both paths, each sample's warning and, if no sample has empty cells, a closing
 * line.
 */
#include "integration/run_report.hpp"

namespace elutra::integration {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        // The separator goes only before names after the first: {"A", "B"} gives "A, B".
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

void write_missing_compounds(const SampleOutcome& sample, std::ostream& out) {
    if (!sample.not_integrated.empty()) {
        out << "Warning: " << sample.sample_name << " has no area for " << joined(sample.not_integrated)
            << "; their cells stay empty.\n";
    }
}

void write_run_summary(const RunReport& report, std::ostream& out) {
    if (report.nothing_to_do()) {
        out << "Nothing left to do: all " << report.sample_count << " samples of this folder are already in "
            << report.results_file_path.string()
            << ". To integrate a sample again, delete its row from that file and run again.\n";
        return;
    }
    out << (report.stopped ? "Run stopped: " : "Run complete: ") << report.samples.size()
        << " sample(s) integrated and saved in this run";
    if (report.samples_skipped > 0) {
        out << " (" << report.samples_skipped << " already done before)";
    }
    out << ".\n"
        << "Results file: " << report.results_file_path.string() << '\n'
        << "Figures folder: " << report.figures_folder.string() << '\n';
    bool complete = true;
    for (const auto& sample : report.samples) {
        write_missing_compounds(sample, out);
        // A single sample with empty cells is enough to leave out the closing line.
        complete = complete && sample.not_integrated.empty();
    }
    // Without samples, complete would stay true by default, so at least one sample is required.
    if (complete && !report.samples.empty()) {
        out << "Every compound of these samples has an area or a \"No peak\" marker.\n";
    }
    out << std::flush;
}

}  // namespace elutra::integration
