/*
 * Registers the hplc-to-csv and ic-ms-to-csv subcommands. Each has a shared CommandOptions that
 * the parser fills during parse and that its callback, holding the same pointer, reads when the
 * subcommand runs. The callback calls the converter and prints its summary, which throws when some
 * inputs failed.
 */
#include "conversion/conversion_commands.hpp"

#include <iostream>
#include <memory>

#include "conversion/hplc_to_csv.hpp"
#include "conversion/ic_ms_to_csv.hpp"
#include "io/error.hpp"
#include "model/conversion_parameters.hpp"
#include "model/parameter_options.hpp"

namespace elutra::conversion {
namespace {

struct CommandOptions {
    std::string base;
    std::string output;
    model::ConversionParameters parameters;
};

// An empty string counts as not given, so hplc_to_csv then prompts for the base folder or uses its
// default output folder.
std::optional<std::string> given(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

// The summary after the progress lines; failures collected with --keep-going end the command with
// an error, so scripts see them in the exit status.
void print_summary(const ConversionResult& result) {
    if (!result.files_exported.empty()) {
        std::cout << "Exported " << result.files_exported.size() << " file(s) to " << result.output_path << '\n';
    }
    for (const auto& line : report_lines(result)) {
        std::cout << line << '\n';
    }
    std::cout << std::flush;
    // Thrown only after everything is printed, so the failures are already listed when the command
    // ends with an error.
    if (!result.failures.empty()) {
        throw Error(std::to_string(result.failures.size()) + " of the inputs could not be converted (listed above).");
    }
}

void add_common_options(CLI::App& command, CommandOptions& options, const std::string& default_output) {
    command.add_option("--output", options.output, "Output folder (default: '" + default_output + "' inside it)");
    model::add_parameter_options(command, options.parameters, model::conversion_parameter_table());
}

}  // namespace

void add_conversion_commands(CLI::App& app) {
    // Held by shared pointer because the callback outlives this function and must read the values
    // the parser writes into these options.
    auto hplc = std::make_shared<CommandOptions>();
    auto* hplc_command =
        app.add_subcommand("hplc-to-csv", "Convert every Agilent .D directory in a folder to CSV files");
    hplc_command->add_option("base", hplc->base, "Parent folder of the .D directories (asked for when absent)");
    add_common_options(*hplc_command, *hplc, "elutra - raw hplc csv");
    hplc_command->callback(
        [hplc] { print_summary(hplc_to_csv(given(hplc->base), given(hplc->output), hplc->parameters.keep_going)); });

    auto ic_ms = std::make_shared<CommandOptions>();
    auto* ic_ms_command =
        app.add_subcommand("ic-ms-to-csv", "Convert IC-MS text exports in subfolders to sorted CSV files");
    // Unlike hplc-to-csv, the base folder must be given here.
    ic_ms_command->add_option("base", ic_ms->base, "Parent folder of the IC-MS subfolders")->required();
    add_common_options(*ic_ms_command, *ic_ms, "Converted Raw Data");
    ic_ms_command->callback(
        [ic_ms] { print_summary(ic_ms_to_csv(given(ic_ms->base), given(ic_ms->output), ic_ms->parameters.keep_going)); });
}

}  // namespace elutra::conversion
