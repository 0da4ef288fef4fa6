#pragma once
// The elutra-cli command line, shared by the console tool and the window tool it hands over to.

#include <functional>
#include <optional>

namespace CLI {
class App;
}

namespace elutra::app {

// Registers the subcommands that open windows or draw figures (they need the GUI libraries).
using WindowCommands = std::function<void(CLI::App& app)>;

// Builds the command line in its fixed order, the window commands (when given) in their place among
// the others, parses argv and runs the chosen subcommand; returns the exit code.
int run_cli(int argc, char** argv, const WindowCommands& add_window_commands);

// Runs argv as run_cli does without the window commands when they are not needed: its first
// argument names one of the console subcommands, or it asks only for the version. Otherwise
// returns nothing, having printed nothing.
std::optional<int> run_console_cli(int argc, char** argv);

}  // namespace elutra::app
