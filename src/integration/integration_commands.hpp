#pragma once
// The "hplc-integration" subcommand of elutra-cli.

namespace CLI {
class App;
}

namespace elutra::integration {

void add_integration_commands(CLI::App& app);

}  // namespace elutra::integration
