#include "app/cli_app.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <string_view>

#include "conversion/conversion_commands.hpp"
#include "corvane/read_commands.hpp"
#include "examples/examples_commands.hpp"
#include "io/error.hpp"
#include "model/settings_tables.hpp"

namespace elutra::app {
namespace {

void add_commands(CLI::App& app, const WindowCommands& add_window_commands) {
    app.set_version_flag("--version", ELUTRA_VERSION);
    app.require_subcommand(0, 1);
    corvane::add_read_commands(app);
    conversion::add_conversion_commands(app);
    if (add_window_commands) add_window_commands(app);
    examples::add_examples_commands(app);
    app.add_subcommand("settings-table", "Print the Markdown tables of every setting, as in the README")
        ->callback([] { std::cout << model::settings_tables_markdown(); });
}

CLI::App make_app() { return CLI::App{"Elutra: chromatography data conversion and peak integration", "elutra-cli"}; }

// Parses argv and runs the chosen subcommand; returns the exit code.
int run(CLI::App& app, int argc, char** argv) {
    // Subcommands run in their callbacks, inside parse.
    try {
        app.parse(argc, argv);
        if (app.get_subcommands().empty()) {
            std::cout << app.help();
        }
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    } catch (const Cancelled& cancelled) {
        std::cerr << cancelled.reason() << '\n';
        return 130;
    } catch (const std::exception& error) {
        std::cerr << "elutra-cli: " << describe_error(error) << '\n';
        return 1;
    }
    return 0;
}

// Whether the console commands can answer argv: its first argument names one of them. Anything
// before the subcommand (--help) concerns the whole tool.
bool console_answers(const CLI::App& console, int argc, char** argv) {
    if (argc < 2) return false;  // the help, which lists every command
    const std::string first(argv[1]);
    return !console.get_subcommands([&](const CLI::App* command) { return command->check_name(first); }).empty();
}

}  // namespace

int run_cli(int argc, char** argv, const WindowCommands& add_window_commands) {
    CLI::App app = make_app();
    add_commands(app, add_window_commands);
    return run(app, argc, argv);
}

std::optional<int> run_console_cli(int argc, char** argv) {
    // The version alone is answered before the command line is built, as the parser would answer
    // it: building the command line and the parser's exception for the version were most of the
    // start-up left.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << ELUTRA_VERSION << '\n';
        return 0;
    }
    // Built once for both the check and the run: building it is a good part of the start-up.
    CLI::App app = make_app();
    add_commands(app, {});
    if (!console_answers(app, argc, argv)) return std::nullopt;
    return run(app, argc, argv);
}

}  // namespace elutra::app
