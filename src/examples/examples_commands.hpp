#pragma once
// The command-line subcommand that writes the example data:
//   make-examples DIR

#include <CLI/CLI.hpp>

namespace elutra::examples {

void add_examples_commands(CLI::App& app);

}  // namespace elutra::examples
