// elutra-cli: the scripting entries as subcommands of one tool.
#include <CLI/CLI.hpp>
#include <iostream>

#include "io/error.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Elutra: chromatography data conversion and peak integration", "elutra-cli"};
    app.set_version_flag("--version", ELUTRA_VERSION);
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    try {
        if (app.get_subcommands().empty()) {
            std::cout << app.help();
        }
    } catch (const elutra::Cancelled& cancelled) {
        std::cerr << cancelled.reason() << '\n';
        return 130;
    } catch (const std::exception& error) {
        std::cerr << "elutra-cli: " << elutra::describe_error(error) << '\n';
        return 1;
    }
    return 0;
}
