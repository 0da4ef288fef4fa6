#include "conversion/ic_ms_to_csv.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "conversion/ic_ms_table.hpp"
#include "io/csv_writer.hpp"
#include "io/error.hpp"
#include "io/folder_listing.hpp"
#include "io/text_file.hpp"

namespace elutra::conversion {
namespace fs = std::filesystem;

namespace {

struct QueuedFile {
    fs::path path;
    std::string subfolder;
    std::string category;
};

std::string csv_text(const ChromatogramTable& table) {
    io::CsvWriter writer(io::LineEnd::crlf);
    if (table.header) {
        writer.row(*table.header);
    }
    for (const auto& row : *table.rows) {
        writer.row(row);
    }
    return writer.take();
}

std::vector<QueuedFile> queue_text_files(const fs::path& parent, const fs::path& output_root) {
    std::vector<QueuedFile> queue;
    for (const auto& entry : io::sorted_entries(parent)) {
        const std::string name = entry.filename().string();
        if (!fs::is_directory(entry) || name == output_root.filename().string()) {
            continue;
        }
        const std::string category = classify_folder(name);
        for (const auto& file : io::sorted_entries(entry)) {
            if (fs::is_regular_file(file) && file.filename().string().ends_with(".txt")) {
                queue.push_back({file, name, category});
            }
        }
    }
    return queue;
}

}  // namespace

std::string classify_folder(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("cation") != std::string::npos) {
        return "cation";
    }
    if (lower.find("anion") != std::string::npos) {
        return "anion";
    }
    return "uncategorized";
}

ConversionResult ic_ms_to_csv(const std::optional<std::string>& base_path,
                              const std::optional<std::string>& output_base_path, std::ostream& progress) {
    if (!base_path || base_path->empty()) {
        throw ValueError("A parent directory containing IC MS subfolders is required.");
    }
    const fs::path parent(*base_path);
    if (!fs::is_directory(parent)) {
        throw FileNotFound("Provided path is not a valid directory: " + *base_path);
    }
    const fs::path output_root = output_base_path && !output_base_path->empty()
                                     ? fs::path(*output_base_path)
                                     : parent / "Converted Raw Data";
    ConversionResult result{*base_path, output_root.string(), {}, std::vector<std::string>{}};

    const auto queue = queue_text_files(parent, output_root);
    if (queue.empty()) {
        return result;
    }
    if (!output_root.parent_path().empty() && !fs::is_directory(output_root.parent_path())) {
        throw FileNotFound("Cannot create " + output_root.string() + ": its parent folder does not exist.");
    }
    fs::create_directory(output_root);
    for (const auto& queued : queue) {
        fs::create_directory(output_root / queued.category);
    }

    std::size_t done = 0;
    for (const auto& queued : queue) {
        ++done;
        const ChromatogramTable table = extract_chromatogram_table(queued.path);
        if (!table.rows || table.rows->empty()) {
            result.files_skipped->push_back(queued.path.string());
            progress << '[' << done << '/' << queue.size() << "] " << queued.subfolder << '/'
                     << queued.path.filename().string() << ": no chromatogram table, skipped\n";
            continue;
        }
        const std::string out_name = queued.subfolder + "_" + queued.path.stem().string() + ".csv";
        const fs::path out_path = output_root / queued.category / out_name;
        io::write_file_atomically(out_path, csv_text(table));
        result.files_exported.push_back(out_path.string());
        progress << '[' << done << '/' << queue.size() << "] " << queued.subfolder << '/'
                 << queued.path.filename().string() << " -> " << queued.category << '/' << out_name << '\n';
    }
    return result;
}

ConversionResult ic_ms_to_csv(const std::optional<std::string>& base_path,
                              const std::optional<std::string>& output_base_path) {
    return ic_ms_to_csv(base_path, output_base_path, std::cout);
}

}  // namespace elutra::conversion
