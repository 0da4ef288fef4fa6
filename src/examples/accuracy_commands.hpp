#pragma once
// The command-line subcommand that writes the accuracy sets:
//   make-accuracy-sets DIR [--seed N] [--size small|full]

#include <CLI/CLI.hpp>

namespace elutra::examples {

void add_accuracy_commands(CLI::App& app);

}  // namespace elutra::examples
