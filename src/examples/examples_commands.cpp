/*
 * Registers the make-examples subcommand, which writes all example folders into its required
 * directory argument and prints each returned folder path on its own line, then adds the accuracy
 * subcommands to the same app.
 */
#include "examples/examples_commands.hpp"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "examples/accuracy_commands.hpp"
#include "examples/make_examples.hpp"

namespace elutra::examples {

void add_examples_commands(CLI::App& app) {
    // Held in a shared pointer so the parsed value outlives this function for the callback that
    // captures it.
    auto folder = std::make_shared<std::string>();
    auto* command = app.add_subcommand("make-examples", "Write the example data folders (with their truth files)");
    command->add_option("dir", *folder, "Folder to write the examples into (created when missing)")->required();
    command->callback([folder] {
        for (const auto& written : make_examples(*folder)) {
            std::cout << written.string() << '\n';
        }
    });
    add_accuracy_commands(app);
}

}  // namespace elutra::examples
