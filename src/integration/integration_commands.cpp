/*
 * Registers the "hplc-integration" subcommand. CLI11 fills one shared CommandOptions from the
 * arguments, and the subcommand's callback converts it into HplcIntegrationOptions and runs
 * hplc_integration on the folder, asking for the folder when none was given. The General window
 * lives on run_command's stack and reaches the driver by pointer, so it must outlive the call.
 * CLI11 enforces the dependencies between flags before the callback runs: the trace and
 * --normalize need each other, and the General-only options need --single-channel.
 */
#include "integration/integration_commands.hpp"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "figure/application.hpp"
#include "integration/hplc_integration.hpp"
#include "io/console.hpp"
#include "io/error.hpp"
#include "model/parameter_options.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::integration {
namespace {

// Raw values as CLI11 parses them. Empty strings and vectors mean the option was not given, and a
// window counts only when exactly two numbers arrive.
struct CommandOptions {
    std::string folder;
    std::string windows = "default";
    model::PeakParameters parameters;
    bool normalize = false;
    std::string reference_trace;
    std::vector<double> reference_window;
    bool single_channel = false;
    std::vector<std::string> compounds;
    std::string signal_column;
    std::vector<double> window;
    bool edit_metadata = false;
};

// Maps an option left empty to absent so the driver falls back to its own default; an empty
// --reference-trace, for example, becomes nullopt.
std::optional<std::string> given(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

// general_window is the caller's storage that options.single_channel_window may point at, so it
// must stay alive as long as the returned options are used.
HplcIntegrationOptions driver_options(const CommandOptions& command, model::TimeWindow& general_window) {
    HplcIntegrationOptions options;
    // "default" gives true, the set's windows; "ask" gives false, which makes the driver prompt on
    // the console for each group.
    options.windows = command.windows == "default";
    options.parameters = command.parameters;
    options.edit_metadata = command.edit_metadata;
    options.normalize_by_standard = command.normalize;
    options.reference_trace = given(command.reference_trace);
    // The reference window is set only when both bounds are present; otherwise it stays absent.
    if (command.reference_window.size() == 2) {
        options.reference_window = model::TimeWindow{command.reference_window[0], command.reference_window[1]};
    }
    if (command.single_channel) {
        options.schema_type = model::SchemaType::single_channel;
        // The multi-channel default "RT (min)" is dropped because General files go by the column
        // that layout detection finds.
        options.time_column.reset();  // the detected time column
        options.single_channel_compounds = command.compounds;
        options.single_channel_signal_column = given(command.signal_column);
        // Without --window the pointer stays null, and the driver then takes the time range of the
        // first 1000 rows of the first file.
        if (command.window.size() == 2) {
            general_window = {io::Number(command.window[0]), io::Number(command.window[1])};
            options.single_channel_window = &general_window;
        }
    }
    return options;
}

void run_command(const CommandOptions& command) {
    // Qt ends the process without a display, and a fatal end drops buffered output: check first,
    // and flush every line (skipped-file warnings included) as it is written.
    figure::require_display("The integration");
    std::cout << std::unitbuf;
    std::string folder = command.folder;
    // If the typed line is empty too, hplc_integration throws its "A folder path is required"
    // ValueError.
    if (folder.empty()) {
        folder = io::prompt_line("Input folder location of converted .csv UHLPC files: ");
    }
    model::TimeWindow general_window;
    // Driver errors and elutra::Cancelled pass out of the callback unchanged; the two paths are
    // printed only after a run that returns.
    const HplcIntegrationResult result = hplc_integration(folder, driver_options(command, general_window));
    std::cout << "Results table: " << result.results_file_path.string() << '\n'
              << "Figures: " << result.figures_folder.string() << '\n';
}

}  // namespace

void add_integration_commands(CLI::App& app) {
    // Shared ownership keeps the options alive after this function returns: CLI11 writes into them
    // while parsing, and the callback's copy of the pointer reads them later.
    auto command = std::make_shared<CommandOptions>();
    auto* sub = app.add_subcommand("hplc-integration",
                                   "Integrate the peaks of a folder of HPLC-MS (or single-channel) sample CSV files");
    sub->add_option("folder", command->folder, "Folder of sample CSV files (asked for when absent)");
    sub->add_option("--windows", command->windows,
                    "default: the compound groups' windows; ask: type a window per group on the console")
        ->check(CLI::IsMember({"default", "ask"}))
        ->capture_default_str();
    // The peak settings come from the shared parameter table, so this subcommand and "method
    // from-results" accept the same options.
    model::add_parameter_options(*sub, command->parameters, model::peak_parameter_table());
    auto* normalize = sub->add_flag("--normalize", command->normalize,
                                    "Align retention times on the tallest peak of a reference trace");
    // Without a trace the alignment would silently leave every sample as it is.
    auto* reference_trace =
        sub->add_option("--reference-trace", command->reference_trace, "Trace used for the alignment, e.g. 744")
            ->needs(normalize);
    // Together with the needs above, this makes --normalize and --reference-trace require each
    // other.
    normalize->needs(reference_trace);
    sub->add_option("--reference-window", command->reference_window, "Window searched for the reference peak: A,B")
        ->delimiter(',')
        ->expected(2)
        ->needs(normalize);
    auto* single = sub->add_flag("--single-channel", command->single_channel,
                                 "General mode: one signal column with named compounds");
    sub->add_option("--compounds", command->compounds, "Compound names in elution order: A,B")
        ->delimiter(',')
        ->needs(single);
    sub->add_option("--signal-column", command->signal_column, "Signal column header (default: the first one)")
        ->needs(single);
    sub->add_option("--window", command->window, "Time window A,B (default: the time range of the first 1000 data rows of the first file)")
        ->delimiter(',')
        ->expected(2)
        ->needs(single);
    sub->add_flag("--edit-metadata", command->edit_metadata, "Edit the compound groups before the run");
    sub->callback([command] { run_command(*command); });
}

}  // namespace elutra::integration
