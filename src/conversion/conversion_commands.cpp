#include "conversion/conversion_commands.hpp"

#include <iostream>
#include <memory>

#include "conversion/hplc_to_csv.hpp"
#include "conversion/ic_ms_to_csv.hpp"

namespace elutra::conversion {
namespace {

struct ConversionOptions {
    std::string base;
    std::string output;
};

std::optional<std::string> given(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

void print_summary(const ConversionResult& result) {
    std::cout << "Exported " << result.files_exported.size() << " file(s) to " << result.output_path << '\n';
    if (result.files_skipped && !result.files_skipped->empty()) {
        std::cout << "Skipped " << result.files_skipped->size() << " file(s) without a chromatogram table:\n";
        for (const auto& path : *result.files_skipped) {
            std::cout << "  " << path << '\n';
        }
    }
}

}  // namespace

void add_conversion_commands(CLI::App& app) {
    auto hplc = std::make_shared<ConversionOptions>();
    auto* hplc_command =
        app.add_subcommand("hplc-to-csv", "Convert every Agilent .D directory in a folder to a CSV file");
    hplc_command->add_option("base", hplc->base, "Parent folder of the .D directories (asked for when absent)");
    hplc_command->add_option("--output", hplc->output, "Output folder (default: 'elutra - raw hplc csv' inside it)");
    hplc_command->callback([hplc] { print_summary(hplc_to_csv(given(hplc->base), given(hplc->output))); });

    auto ic_ms = std::make_shared<ConversionOptions>();
    auto* ic_ms_command =
        app.add_subcommand("ic-ms-to-csv", "Convert IC-MS text exports in subfolders to sorted CSV files");
    ic_ms_command->add_option("base", ic_ms->base, "Parent folder of the IC-MS subfolders")->required();
    ic_ms_command->add_option("--output", ic_ms->output, "Output folder (default: 'Converted Raw Data' inside it)");
    ic_ms_command->callback([ic_ms] { print_summary(ic_ms_to_csv(given(ic_ms->base), given(ic_ms->output))); });
}

}  // namespace elutra::conversion
