#pragma once
// The method subcommands of elutra-cli: "method from-results" writes a method from a finished run's
// outputs, "integrate --method" applies one to a folder with no window.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "model/method.hpp"

namespace CLI {
class App;
}

namespace elutra::integration {

// Runs an FID method on a folder (the FID workflow lies outside this layer); returns whether every
// sample was processed.
using FidMethodRunner =
    std::function<bool(const model::Method& method, const model::MethodStamp& stamp, const std::string& folder)>;

// The method of a finished FID run's outputs, or nothing when the folder holds none (they are read
// outside this layer); notes say what the method takes from elsewhere.
using FidMethodFromResults =
    std::function<std::optional<model::Method>(const std::filesystem::path& folder, std::ostream& notes)>;

struct FidMethodHooks {
    FidMethodRunner run;                // empty: FID methods are refused with a message saying so
    FidMethodFromResults from_results;  // empty: "method from-results" reads HPLC and General outputs only
};

void add_method_commands(CLI::App& app, const std::string& elutra_version, FidMethodHooks fid = {});

}  // namespace elutra::integration
