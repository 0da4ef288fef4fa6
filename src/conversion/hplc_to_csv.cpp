#include "conversion/hplc_to_csv.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>
#include <utility>

#include "conversion/output_folder.hpp"
#include "corvane/reader.hpp"
#include "io/console.hpp"
#include "io/error.hpp"

namespace elutra::conversion {
namespace fs = std::filesystem;

namespace {

bool is_data_directory_name(const std::string& name) { return name.ends_with(".D"); }

bool is_ms_file_name(const std::string& name) { return name.find(".MS") != std::string::npos; }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string passed_over_reason(const std::string& name) {
    if (lower(name).ends_with(".d")) {
        return "passed over: only names ending in upper-case .D are converted";
    }
    return "passed over: not a .D data folder";
}

// Whether an entry that is not converted could be taken for data: a folder (other than the
// output folder), or a name ending in ".d" in another letter case. Plain files are not noted.
bool looks_like_data(const fs::path& entry, const fs::path& output) {
    if (lower(entry.filename().string()).ends_with(".d")) {
        return true;
    }
    std::error_code not_a_folder;
    std::error_code no_output;
    return fs::is_directory(entry, not_a_folder) && !fs::equivalent(entry, output, no_output);
}

// The .D entries of the parent folder; other folders are noted in passed_over.
std::vector<fs::path> data_directories(const fs::path& parent, const fs::path& output, ConversionResult& result) {
    std::vector<fs::path> found;
    for (const auto& entry : list_folder(parent)) {
        const std::string name = entry.filename().string();
        if (is_data_directory_name(name)) {
            found.push_back(entry);
        } else if (looks_like_data(entry, output)) {
            result.passed_over.push_back({name, passed_over_reason(name)});
        }
    }
    return found;
}

// The files of a .D directory that the reader parses as MS data (".ms" in any case).
std::vector<std::string> ms_files_on_disk(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : list_folder(directory)) {
        std::error_code unreadable;
        if (lower(entry.extension().string()) == ".ms" && fs::is_regular_file(entry, unreadable)) {
            names.push_back(entry.filename().string());
        }
    }
    return names;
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
    } catch (const fs::filesystem_error& error) {
        throw Error("Could not read " + path.string() + ": " + error.code().message());
    }
}

// Output names taken in this run; a name already taken gets "_2", "_3", ... so that no file of
// this run replaces another.
class OutputNames {
public:
    std::string take(const std::string& wanted) {
        std::string name = wanted;
        const std::string stem = wanted.substr(0, wanted.size() - 4);  // without ".csv"
        for (int n = 2; _taken.contains(name); ++n) {
            name = stem + "_" + std::to_string(n) + ".csv";
        }
        _taken.insert(name);
        return name;
    }

private:
    std::set<std::string> _taken;
};

// The CSV name of the index-th MS file of a directory: the directory's own name for the first,
// with the MS file's stem appended for the others.
std::string csv_name_for_file(const std::string& directory_name, const std::string& ms_name, std::size_t index) {
    const std::string first = csv_name_for(directory_name);
    if (index == 0) {
        return first;
    }
    return first.substr(0, first.size() - 4) + "_" + fs::path(ms_name).stem().string() + ".csv";
}

struct DirectoryContext {
    OutputFolder& output;
    OutputNames& names;
    ConversionResult& result;
};

// What the progress line says after the directory's name.
std::string written_text(const std::vector<std::pair<std::string, std::string>>& written) {
    if (written.size() == 1) {
        return " -> " + written.front().first;
    }
    std::string text = " -> " + std::to_string(written.size()) + " MS files, one CSV file each:";
    for (const auto& [csv_name, ms_name] : written) {
        text += " " + csv_name + " (" + ms_name + ")";
    }
    return text;
}

// The MS files of the directory that the reader did not deliver although their names qualify.
std::vector<std::string> undelivered_ms_files(const fs::path& entry, const std::set<std::string>& delivered,
                                              ConversionResult& result) {
    std::vector<std::string> unreadable;
    for (const auto& ms_name : ms_files_on_disk(entry)) {
        if (!is_ms_file_name(ms_name)) {
            result.passed_over.push_back({entry.filename().string() + "/" + ms_name,
                                          "passed over: only MS files named with upper-case .MS are converted"});
        } else if (!delivered.contains(ms_name)) {
            unreadable.push_back(ms_name);
        }
    }
    return unreadable;
}

// Writes the MS files of one directory; returns the end of its progress line.
std::string convert_directory(const fs::path& entry, DirectoryContext context) {
    const corvane::DataDirectory directory = read_directory(entry);
    const std::string name = entry.filename().string();
    std::vector<std::pair<std::string, std::string>> written;  // CSV name, MS file name
    std::set<std::string> delivered;
    for (const auto& file : directory.datafiles) {
        if (!is_ms_file_name(file->name)) {
            continue;
        }
        const std::string csv_name = context.names.take(csv_name_for_file(name, file->name, written.size()));
        const fs::path out_path = context.output.path() / csv_name;
        context.output.create();
        file->export_csv(out_path);
        context.result.files_exported.push_back(out_path.string());
        written.emplace_back(csv_name, file->name);
        delivered.insert(file->name);
    }
    const std::vector<std::string> unreadable = undelivered_ms_files(entry, delivered, context.result);
    if (!unreadable.empty()) {
        std::string list;
        for (const auto& file : unreadable) {
            list += (list.empty() ? "" : ", ") + file;
        }
        throw ParseError(entry.string() + ": " + list + " could not be read as MS data.");
    }
    if (written.empty()) {
        context.result.passed_over.push_back({name, "holds no MS file, nothing written"});
        return ": no MS data, nothing written";
    }
    return written_text(written);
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
                             std::ostream& out, bool keep_going) {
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
    OutputFolder output(output_base_path ? fs::path(*output_base_path) : parent / "elutra - raw hplc csv");

    ConversionResult result{base, output.path().string(), {}, std::nullopt, {}, {}};
    const auto directories = data_directories(parent, output.path(), result);
    OutputNames names;
    std::size_t done = 0;
    for (const auto& entry : directories) {
        ++done;
        const std::string name = entry.filename().string();
        out << '[' << done << '/' << directories.size() << "] " << name;
        try {
            out << convert_directory(entry, {output, names, result}) << '\n' << std::flush;
        } catch (const std::exception& error) {
            out << ": failed: " << error.what() << '\n' << std::flush;
            // A full disk or a read-only output folder would fail every later folder too.
            if (!keep_going || dynamic_cast<const WriteError*>(&error) != nullptr) {
                throw;
            }
            result.failures.push_back({entry.string(), error.what()});
        }
    }
    return result;
}

ConversionResult hplc_to_csv(const std::optional<std::string>& base_path,
                             const std::optional<std::string>& output_base_path, bool keep_going) {
    return hplc_to_csv(base_path, output_base_path, std::cin, std::cout, keep_going);
}

}  // namespace elutra::conversion
