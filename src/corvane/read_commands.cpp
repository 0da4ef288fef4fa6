/*
 * Registers the read and read-metadata subcommands and runs them. Each command's values are parsed
 * into an object held by a shared pointer that the callback lambda also keeps, so they stay alive
 * after add_read_commands returns and are filled in before CLI11 calls the callback. run_read
 * reads the directory, prints its summary and any analog files, then writes one CSV per data file
 * when a folder was given. run_read_metadata prints the metadata and the names of the data files.
 */
#include "corvane/read_commands.hpp"

#include <filesystem>
#include <iostream>
#include <memory>

#include "corvane/reader.hpp"
#include "io/error.hpp"

namespace elutra::corvane {
namespace fs = std::filesystem;

namespace {

struct ReadCommand {
    std::string path;
    ReadOptions options;
    std::string csv_folder;
};

void run_read(const ReadCommand& command) {
    const auto directory = read(command.path, command.options);
    std::cout << directory.get_info();
    // Analog traces (pressure, unnamed signals) are written as CSV too, so the summary shows them.
    if (!directory.analog.empty()) {
        std::cout << "Analog data (no detector):\n";
        for (const auto& file : directory.analog) {
            std::cout << file->get_info();
        }
        std::cout << '\n';
    }
    // An empty csv_folder means --csv was not given, so only the summary is printed.
    if (command.csv_folder.empty()) {
        return;
    }
    // create_directories accepts a folder that already exists and makes any missing parents.
    fs::create_directories(command.csv_folder);
    // all_files lists detector files before analog files, so the CSVs are written in that order.
    for (const auto& file : all_files(directory)) {
        const fs::path target = fs::path(command.csv_folder) / (file->name + ".csv");
        file->export_csv(target);
        std::cout << "Wrote " << target.string() << '\n';
    }
}

void run_read_metadata(const std::string& path) {
    // The library leaves this to the file system's own error; at the console the plain message
    // that `read` gives is clearer.
    std::error_code error;
    // The error_code overload returns false instead of throwing when the path cannot be examined,
    // so a missing path and an unreadable one both end in this ValueError.
    if (!fs::is_directory(path, error)) throw ValueError(path + " is not a directory.");
    const auto result = read_metadata(path);
    std::cout << "Metadata: " << metadata_summary(result.metadata) << '\n' << "Data files:\n";
    // datafiles holds either parsed files or bare names; for each alternative, if constexpr picks
    // printing the string itself or the file's name.
    std::visit(
        [](const auto& files) {
            for (const auto& file : files) {
                if constexpr (std::is_same_v<std::decay_t<decltype(file)>, std::string>) {
                    std::cout << "  " << file << '\n';
                } else {
                    std::cout << "  " << file->name << '\n';
                }
            }
        },
        result.datafiles);
}

}  // namespace

void add_read_commands(CLI::App& app) {
    auto command = std::make_shared<ReadCommand>();
    auto* read_command = app.add_subcommand("read", "Read an Agilent .D or Waters .raw directory and summarise it");
    read_command->add_option("path", command->path, "Data directory")->required();
    // `read` checks the value itself, with a message that names it.
    read_command->add_option("--prec", command->options.prec, "Decimals of the m/z labels (a whole number, 0 or more)");
    read_command->add_flag("--hrms", command->options.hrms, "Also read MassHunter high-resolution MS data");
    read_command->add_option("--file", command->options.requested_files, "Read only these files (any letter case)");
    read_command->add_option("--csv", command->csv_folder, "Write each data file's CSV text into this folder");
    read_command->callback([command] { run_read(*command); });

    auto metadata_path = std::make_shared<std::string>();
    auto* metadata_command = app.add_subcommand("read-metadata", "Print a data directory's metadata and data files");
    metadata_command->add_option("path", *metadata_path, "Data directory")->required();
    metadata_command->callback([metadata_path] { run_read_metadata(*metadata_path); });
}

}  // namespace elutra::corvane
