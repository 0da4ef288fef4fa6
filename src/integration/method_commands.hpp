#pragma once
// The method subcommands of elutra-cli: "method from-results" writes a method from a finished run's
// outputs, "integrate --method" applies one to a folder with no window.

#include <functional>
#include <string>

#include "model/method.hpp"

namespace CLI {
class App;
}

namespace elutra::integration {

// Runs an FID method on a folder (the FID workflow lies outside this layer); returns whether every
// sample was processed. Empty: FID methods are refused with a message saying so.
using FidMethodRunner =
    std::function<bool(const model::Method& method, const model::MethodStamp& stamp, const std::string& folder)>;

void add_method_commands(CLI::App& app, const std::string& elutra_version, FidMethodRunner run_fid = {});

}  // namespace elutra::integration
