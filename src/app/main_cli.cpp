// elutra-cli: the scripting entries as subcommands of one tool. The console commands run here; any
// other command line goes to the window tool, which knows every command.
#include "app/cli_app.hpp"
#include "app/window_tool.hpp"

int main(int argc, char** argv) {
    if (const auto exit_code = elutra::app::run_console_cli(argc, argv)) return *exit_code;
    return elutra::app::hand_over_to_window_tool(argv);
}
