/*
 * Registers four FID subcommands on a CLI11 app: integration, result listing, sample deletion and
 * the label editor. Each subcommand binds its options into storage held by a shared_ptr. The
 * callback captures that pointer, so the bound values outlive the registration function and are
 * filled in by parsing before the callback runs. Every callback hands its parsed values to the FID
 * functions that do the work.
 */
#include "fid/window/fid_commands.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "fid/window/fid_integration.hpp"
#include "figure/application.hpp"
#include "fid/window/peak_labels.hpp"
#include "fid/result_files.hpp"
#include "io/error.hpp"
#include "model/fid_parameters.hpp"
#include "model/parameter_options.hpp"

namespace elutra::fid {

namespace {

struct IntegrationCommand {
    std::string folder;
    FidIntegrationOptions options;
};

void add_integration_command(CLI::App& app) {
    // CLI11 writes parsed values through the bound references after this function has returned, so
    // they live on the heap and are owned jointly by the callback.
    auto command = std::make_shared<IntegrationCommand>();
    FidIntegrationOptions& options = command->options;
    CLI::App* sub = app.add_subcommand("fid-integration", "Integrate a folder of GC-FID text exports");
    sub->add_option("folder", command->folder, "Folder of .txt exports (asked for when missing)");
    sub->add_flag("--manual", options.manual_peak_integration, "Integrate every sample by hand");
    sub->add_flag("--stored-labels", options.peak_labels,
                  "With --manual: take the labels from peak_labels.json instead of the identification window");
    model::add_choice_options(*sub, options.settings, model::fid_choice_table());
    model::add_parameter_options(*sub, options.settings, model::fid_parameter_table());
    sub->callback([command] {
        // As hplc-integration: no abort without a display, no buffered lines lost.
        figure::require_display("The FID integration");
        // unitbuf flushes std::cout after every output operation.
        std::cout << std::unitbuf;
        // Works on a copy so that the positional folder replaces folder_path only when one was
        // given; otherwise integration asks for the folder.
        FidIntegrationOptions run = command->options;
        if (!command->folder.empty()) run.folder_path = command->folder;
        integration(run);
    });
}

void add_results_command(CLI::App& app) {
    struct Options {
        std::string file;
        bool list_samples = false;
        bool list_processed = false;
    };
    auto options = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand("fid-results", "Read an FID result file (FID_output.json)");
    sub->add_option("file", options->file, "The result file")->required();
    sub->add_flag("--list-samples", options->list_samples, "Write every sample name");
    sub->add_flag("--list-processed", options->list_processed, "Write the samples that have results");
    sub->callback([options] {
        // load_results is passed both flags and the stream, and returns nullopt when the file
        // cannot be found, which becomes FileNotFound here.
        const std::optional<RunData> run =
            load_results(options->file, options->list_samples, options->list_processed, std::cout);
        if (!run) throw FileNotFound("No such file: '" + options->file + "'");
        // The listing flags end the command here. Without them a one-line count is written, for
        // example "12 samples, 9 with results."
        if (options->list_samples || options->list_processed) return;
        std::size_t done = 0;
        // A sample counts as having results when processed_data is set.
        for (const auto& [name, record] : run->samples) done += record.processed_data ? 1 : 0;
        std::cout << run->samples.size() << " samples, " << done << " with results.\n";
    });
}

void add_delete_command(CLI::App& app) {
    struct Options {
        std::string file;
        std::vector<std::string> fragments;
    };
    auto options = std::make_shared<Options>();
    CLI::App* sub = app.add_subcommand(
        "fid-delete-samples", "Remove samples from an FID result file so that the next run integrates them again");
    sub->add_option("file", options->file, "The result file")->required();
    sub->add_option("fragments", options->fragments, "Parts of the sample names to remove")->required();
    sub->callback([options] { delete_samples(options->file, options->fragments, std::cout); });
}

void add_label_editor_command(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand("peak-label-editor", "Edit the stored FID peak labels");
    sub->add_option("path", *path, "Label file (default: peak_labels.json in the data folder)");
    // An empty path selects default_peak_labels_path().
    sub->callback([path] { peak_label_editor(path->empty() ? default_peak_labels_path() : std::filesystem::path(*path)); });
}

}  // namespace

void add_fid_commands(CLI::App& app) {
    add_integration_command(app);
    add_results_command(app);
    add_delete_command(app);
    add_label_editor_command(app);
}

}  // namespace elutra::fid
