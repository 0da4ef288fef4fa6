/*
 * Picks a format by asking each reader's identify in list order. read checks the path and the
 * options before handing them to that format; read_metadata goes straight to it.
 */
#include "corvane/reader.hpp"

#include "io/error.hpp"

namespace elutra::corvane {
namespace fs = std::filesystem;

const FormatReader& find_reader(const std::string& path) {
    for (const auto& reader : readers()) {
        if (reader.identify(path)) {
            return reader;
        }
    }
    throw ValueError("Corvane cannot read " + path + ".");
}

DataDirectory read(const std::string& path, const ReadOptions& options) {
    std::error_code unreadable;  // a name too long or a folder we may not enter: not a directory either
    // The error_code overload makes an unexaminable path return false here rather than throw.
    if (path.empty() || !fs::is_directory(path, unreadable)) {
        throw FileNotFound(path + " is not a directory.");
    }
    if (options.prec < 0) {
        throw ValueError("Invalid precision: " + std::to_string(options.prec) + ".");
    }
    ReadOptions checked = options;
    // Names are lower-cased once here, so a format can compare them with lower-cased file names
    // directly.
    for (auto& name : checked.requested_files) {
        name = lower_case(name);
    }
    return find_reader(path).read(path, checked);
}

DirectoryMetadata read_metadata(const std::string& path) {
    return find_reader(path).read_metadata(path);
}

}  // namespace elutra::corvane
