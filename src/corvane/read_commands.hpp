#pragma once
// The reader's command-line subcommands:
//   read PATH [--prec N] [--hrms] [--file NAME ...] [--csv OUTDIR]
//   read-metadata PATH

#include <CLI/CLI.hpp>

namespace elutra::corvane {

void add_read_commands(CLI::App& app);

}  // namespace elutra::corvane
