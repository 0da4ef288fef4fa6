/*
 * Builds the Markdown report of a batch run from a BatchResult and the method stamp: a header with
 * the method, version, date, sample counts and results path, then a table with one row per sample
 * integrated in this run. The loop that builds the rows also counts the failed samples and the
 * samples with any compound not found. The file is written atomically into the run's output folder
 * and its path is returned.
 */
#include "integration/batch_report.hpp"

#include <string>

#include "integration/output_names.hpp"
#include "io/text_file.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // Names are separated by ", ", and an empty list gives empty text.
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Markdown table cells hold no line breaks or bars.
std::string cell(std::string text) {
    for (char& c : text) {
        // Other Markdown characters are left as they are.
        if (c == '|' || c == '\n') c = ' ';
    }
    return text;
}

std::string figure_links(const BatchResult& result, const std::string& sample) {
    // Paths are relative to the output folder, so the links work from the report saved beside it.
    const fs::path figures = fs::relative(result.run.figures_folder, result.run.output_folder);
    std::string links;
    for (std::size_t group = 0; group < result.run.gdgt_meta_set.size(); ++group) {
        const std::string group_name = result.run.gdgt_meta_set.group_name(group);
        const fs::path file = figures / figure_file_name(sample, group_name);
        // One link per group of the set, built from names only, not from files found on disk.
        // Angle brackets allow spaces in the target, and generic_string gives forward slashes.
        links += (links.empty() ? "" : " ") + ("[" + group_name + "](<" + file.generic_string() + ">)");
    }
    return links;
}

}  // namespace

fs::path write_batch_report(const BatchResult& result, const model::MethodStamp& stamp) {
    std::size_t failed = 0;
    std::size_t incomplete = 0;
    std::string rows;
    for (const auto& sample : result.samples) {
        failed += sample.failure.empty() ? 0 : 1;
        // A sample can be counted both as failed and as having compounds not found.
        incomplete += sample.not_found.empty() ? 0 : 1;
        rows += "| " + cell(sample.sample_name) + " | " + (sample.failure.empty() ? "integrated" : "failed") + " | " +
                cell(joined(sample.not_found)) + " | " + cell(sample.failure) + " | " +
                figure_links(result, sample.sample_name) + " |\n";
    }
    const RunReport& report = result.run.report;
    std::string text = "# Batch run of " + result.run.folder_path + "\n\n";
    text += "- Method: `" + stamp.path + "` (" + stamp.hash + ")\n";
    text += "- Elutra " + stamp.elutra_version + ", " + stamp.date + "\n";
    // "done before" comes from the run report's skipped samples, while the integrated count is the
    // number of rows in the table.
    text += "- Samples: " + std::to_string(result.samples.size()) + " integrated in this run, " +
            std::to_string(report.samples_skipped) + " done before, " + std::to_string(failed) + " failed, " +
            std::to_string(incomplete) + " with compounds not found" + (report.stopped ? "; the run was stopped" : "") +
            "\n";
    text += "- Results: `" + fs::relative(result.run.results_file_path, result.run.output_folder).generic_string() +
            "`; per compound audit: `Audit/`\n\n";
    text += "| Sample | Status | Not found | Failure | Figures |\n|---|---|---|---|---|\n" + rows;
    const fs::path path = result.run.output_folder / "batch_report.md";
    // The whole file is replaced, so a report from an earlier run of the folder does not remain.
    io::write_file_atomically(path, text);
    return path;
}

}  // namespace elutra::integration
