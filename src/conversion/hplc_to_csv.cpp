#include "conversion/hplc_to_csv.hpp"

#include <iostream>

#include "corvane/reader.hpp"
#include "io/console.hpp"
#include "io/error.hpp"
#include "io/folder_listing.hpp"

namespace elutra::conversion {
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> data_directories(const fs::path& parent) {
    std::vector<fs::path> found;
    for (const auto& entry : io::sorted_entries(parent)) {
        if (entry.filename().string().ends_with(".D")) {
            found.push_back(entry);
        }
    }
    return found;
}

corvane::DataDirectory read_directory(const fs::path& path) {
    try {
        return corvane::read(path.string());
    } catch (const Error& error) {
        const std::string message = error.what();
        if (message.find(path.filename().string()) != std::string::npos) {
            throw;
        }
        throw ParseError(path.string() + ": " + message);
    }
}

}  // namespace

std::string csv_name_for(std::string directory_name) {
    for (std::size_t at = directory_name.find(".D"); at != std::string::npos;
         at = directory_name.find(".D", at + 4)) {
        directory_name.replace(at, 2, ".csv");
    }
    return directory_name;
}

ConversionResult hplc_to_csv(const std::optional<std::string>& base_path,
                             const std::optional<std::string>& output_base_path, std::istream& in,
                             std::ostream& out) {
    const std::string base =
        base_path ? *base_path : io::prompt_line("Enter parent folder pathway to raw HPLC data: ", in, out);
    out << '\n';
    const fs::path parent(base);
    // A mistyped folder is reported before anything is created; otherwise the output folder would
    // bring it into existence, empty.
    std::error_code unreadable;
    if (!fs::is_directory(parent, unreadable)) {
        throw FileNotFound("The raw data folder " + base + " does not exist.");
    }
    const fs::path output = output_base_path ? fs::path(*output_base_path) : parent / "elutra - raw hplc csv";
    fs::create_directories(output);

    ConversionResult result{base, output.string(), {}, std::nullopt};
    const auto directories = data_directories(parent);
    std::size_t done = 0;
    for (const auto& entry : directories) {
        ++done;
        const corvane::DataDirectory directory = read_directory(entry);
        const std::string name = entry.filename().string();
        const fs::path out_path = output / csv_name_for(name);
        bool wrote = false;
        for (const auto& file : directory.datafiles) {
            if (file->name.find(".MS") == std::string::npos) {
                continue;
            }
            directory.export_csv(file->name, out_path);
            result.files_exported.push_back(out_path.string());
            wrote = true;
        }
        out << '[' << done << '/' << directories.size() << "] " << name
            << (wrote ? " -> " + out_path.filename().string() : std::string(": no MS data, nothing written")) << '\n'
            << std::flush;
    }
    return result;
}

ConversionResult hplc_to_csv(const std::optional<std::string>& base_path,
                             const std::optional<std::string>& output_base_path) {
    return hplc_to_csv(base_path, output_base_path, std::cin, std::cout);
}

}  // namespace elutra::conversion
