// elutra-cli: the scripting entries as subcommands of one tool.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>

#include "conversion/conversion_commands.hpp"
#include "corvane/read_commands.hpp"
#include "examples/examples_commands.hpp"
#include "fid/window/fid_commands.hpp"
#include "fid/method_from_results.hpp"
#include "fid/window/fid_method_run.hpp"
#include "integration/integration_commands.hpp"
#include "integration/method_commands.hpp"
#include "io/error.hpp"
#include "model/settings_tables.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Elutra: chromatography data conversion and peak integration", "elutra-cli"};
    app.set_version_flag("--version", ELUTRA_VERSION);
    app.require_subcommand(0, 1);
    elutra::corvane::add_read_commands(app);
    elutra::conversion::add_conversion_commands(app);
    elutra::integration::add_integration_commands(app);
    elutra::integration::add_method_commands(
        app, ELUTRA_VERSION,
        {.run = [](const auto& method, const auto& stamp,
                   const std::string& folder) { return elutra::fid::run_fid_method(method, stamp, folder); },
         .from_results = [](const std::filesystem::path& folder,
                            std::ostream& notes) -> std::optional<elutra::model::Method> {
             if (!elutra::fid::fid_result_file(folder)) return std::nullopt;
             return elutra::fid::fid_method_from_results(folder, {}, notes);
         }});
    elutra::fid::add_fid_commands(app);
    elutra::examples::add_examples_commands(app);
    app.add_subcommand("settings-table", "Print the Markdown tables of every setting, as in the README")
        ->callback([] { std::cout << elutra::model::settings_tables_markdown(); });

    // Subcommands run in their callbacks, inside parse.
    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            std::cout << app.help();
        }
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const elutra::Cancelled& cancelled) {
        std::cerr << cancelled.reason() << '\n';
        return 130;
    } catch (const std::exception& error) {
        std::cerr << "elutra-cli: " << elutra::describe_error(error) << '\n';
        return 1;
    }
    return 0;
}
