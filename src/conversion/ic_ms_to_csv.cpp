/*
 * Lists each subfolder of the parent, skipping the output folder, and queues its ".txt" files
 * together with the subfolder's name and category. The output location is checked only after the
 * queue is built, so an empty queue creates nothing. Each queued file goes through
 * extract_chromatogram_table. A file without a table is listed in files_skipped, and every other
 * file is written as CRLF CSV to output/category/subfolder_stem.csv, with its category folder
 * created just before the write. One progress line is printed per queued file, and the counter
 * counts skipped and failed files too.
 */
#include "conversion/ic_ms_to_csv.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "conversion/ic_ms_table.hpp"
#include "conversion/output_folder.hpp"
#include "io/csv_writer.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::conversion {
namespace fs = std::filesystem;

namespace {

struct QueuedFile {
    fs::path path;
    std::string subfolder;
    std::string category;
};

// Only called once the caller has checked that rows is present and non-empty; the header row, when
// there is one, is written first.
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

// The ".txt" files of the subfolders; a subfolder that cannot be listed ends the conversion, or
// with keep_going is listed in the result's failures.
std::vector<QueuedFile> queue_text_files(const fs::path& parent, const fs::path& output_root, bool keep_going,
                                         ConversionResult& result) {
    std::vector<QueuedFile> queue;
    for (const auto& entry : list_folder(parent)) {
        const std::string name = entry.filename().string();
        std::error_code not_a_folder;
        // The output root is skipped by name, so a "Converted Raw Data" folder left inside the
        // parent by an earlier run is not read back in; an entry whose type cannot be checked is
        // skipped without error.
        if (!fs::is_directory(entry, not_a_folder) || name == output_root.filename().string()) {
            continue;
        }
        const std::string category = classify_folder(name);
        try {
            for (const auto& file : list_folder(entry)) {
                std::error_code unreadable;
                // The ".txt" match is case-sensitive, so "A.TXT" is not queued.
                if (fs::is_regular_file(file, unreadable) && file.filename().string().ends_with(".txt")) {
                    queue.push_back({file, name, category});
                }
            }
        } catch (const Error& error) {
            if (!keep_going) {
                throw;
            }
            // Files already queued from earlier subfolders stay; this subfolder adds none.
            result.failures.push_back({entry.string(), error.what()});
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
                              const std::optional<std::string>& output_base_path, std::ostream& progress,
                              bool keep_going) {
    if (!base_path || base_path->empty()) {
        throw ValueError("A parent directory containing IC MS subfolders is required.");
    }
    const fs::path parent(*base_path);
    if (!fs::is_directory(parent)) {
        throw FileNotFound("Provided path is not a valid directory: " + *base_path);
    }
    OutputFolder output(output_base_path && !output_base_path->empty() ? fs::path(*output_base_path)
                                                                       : parent / "Converted Raw Data");
    const fs::path& output_root = output.path();
    ConversionResult result{*base_path, output_root.string(), {}, std::vector<std::string>{}, {}, {}};

    const auto queue = queue_text_files(parent, output_root, keep_going, result);
    // This returns before the output location is checked, so a parent with no text files gives a
    // result with nothing exported and no folder created.
    if (queue.empty()) {
        return result;
    }
    // A missing parent of the output root is reported here, so create_directories, called later by
    // OutputFolder::create, never builds a whole chain of folders from a mistyped path.
    if (!output_root.parent_path().empty() && !fs::is_directory(output_root.parent_path())) {
        throw FileNotFound("Cannot create " + output_root.string() + ": its parent folder does not exist.");
    }

    std::size_t done = 0;
    for (const auto& queued : queue) {
        // The counter is raised before the work, so the first line reads "[1/N]".
        ++done;
        progress << '[' << done << '/' << queue.size() << "] " << queued.subfolder << '/'
                 << queued.path.filename().string();
        ChromatogramTable table;
        try {
            table = extract_chromatogram_table(queued.path);
        } catch (const std::exception& error) {
            progress << ": failed: " << error.what() << '\n';
            if (!keep_going) {
                throw;
            }
            result.failures.push_back({queued.path.string(), error.what()});
            continue;
        }
        if (!table.rows || table.rows->empty()) {
            result.files_skipped->push_back(queued.path.string());
            progress << ": no chromatogram table, skipped\n";
            continue;
        }
        // Example: subfolder "Cation_run1" and file "a.txt" give "Cation_run1_a.csv", so files
        // with the same name in different subfolders of one category do not overwrite each other.
        const std::string out_name = queued.subfolder + "_" + queued.path.stem().string() + ".csv";
        const fs::path out_path = output_root / queued.category / out_name;
        // Neither the folder creation nor the write below is inside a try, so a WriteError ends
        // the conversion even with keep_going.
        output.create(queued.category);
        io::write_file_atomically(out_path, csv_text(table));
        result.files_exported.push_back(out_path.string());
        progress << " -> " << queued.category << '/' << out_name << '\n';
    }
    return result;
}

ConversionResult ic_ms_to_csv(const std::optional<std::string>& base_path,
                              const std::optional<std::string>& output_base_path, bool keep_going) {
    // Progress lines go to standard output.
    return ic_ms_to_csv(base_path, output_base_path, std::cout, keep_going);
}

}  // namespace elutra::conversion
