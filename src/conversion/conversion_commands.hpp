#pragma once
// The converters' command-line subcommands:
//   hplc-to-csv [BASE] [--output DIR] [--keep-going]
//   ic-ms-to-csv BASE [--output DIR] [--keep-going]

#include <CLI/CLI.hpp>

namespace elutra::conversion {

void add_conversion_commands(CLI::App& app);

}  // namespace elutra::conversion
