// elutra-cli-windows: every elutra-cli command, including those that open windows or draw figures.
// elutra-cli hands command lines over to it; it is not meant to be started by name.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/cli_app.hpp"
#include "fid/method_from_results.hpp"
#include "fid/window/fid_commands.hpp"
#include "fid/window/fid_method_run.hpp"
#include "integration/integration_commands.hpp"
#include "integration/method_commands.hpp"

int main(int argc, char** argv) {
    return elutra::app::run_cli(argc, argv, [](CLI::App& app) {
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
    });
}
