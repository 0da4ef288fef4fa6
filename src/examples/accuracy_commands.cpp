/*
 * Registers the make-accuracy-sets subcommand on a CLI11 app. When the subcommand is parsed, its
 * callback passes the folder, seed and set size to make_accuracy_sets and prints each folder it
 * wrote, one per line.
 */
#include "examples/accuracy_commands.hpp"

#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "examples/accuracy_sets.hpp"

namespace elutra::examples {

void add_accuracy_commands(CLI::App& app) {
    struct Arguments {
        std::string folder;
        std::uint32_t seed = 1;
        SetSize size = SetSize::small;
    };
    // The options bind to these fields by reference, and the callback runs only after parsing,
    // long after this function returns. The lambda's copy of the shared pointer keeps the fields
    // alive until then.
    auto arguments = std::make_shared<Arguments>();
    auto* command = app.add_subcommand(
        "make-accuracy-sets", "Write known-truth HPLC, General and FID folders for the accuracy benchmark");
    command->add_option("dir", arguments->folder, "Folder to write the sets into (created when missing)")->required();
    command->add_option("--seed", arguments->seed, "Seed of the random draws")->capture_default_str();
    const std::map<std::string, SetSize> sizes = {{"small", SetSize::small}, {"full", SetSize::full}};
    // The transformer maps "small" or "full" in any letter case to the enum value and rejects any
    // other word at parse time.
    command->add_option("--size", arguments->size, "small: 3 samples per mode; full: 8 (FID 5)")
        ->transform(CLI::CheckedTransformer(sizes, CLI::ignore_case));
    command->callback([arguments] {
        // Prints the HPLC, General and FID folder paths, in that order.
        for (const auto& written : make_accuracy_sets(arguments->folder, arguments->seed, arguments->size)) {
            std::cout << written.string() << '\n';
        }
    });
}

}  // namespace elutra::examples
