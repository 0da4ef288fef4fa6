#pragma once
// One instrument format of the reader: whether it accepts a path (`identify`) and how to read
// it, with one options struct for every format. The list of formats is in readers.cpp.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/data_directory.hpp"
#include "corvane/directory_metadata.hpp"

namespace elutra::corvane {

struct ReadOptions {
    int prec = 0;       // decimals of the m/z labels (>= 0)
    bool hrms = false;  // also read high-resolution MS data where the format has it (Agilent MassHunter)
    // Parse only these file names, compared without regard to case; empty: every file.
    std::vector<std::string> requested_files;
};

// A vendor's data directory. `identify` looks at the path's text only, so it answers for a
// folder that does not exist yet; `read` gets options that the entry has checked already,
// with requested_files lower-cased.
struct FormatReader {
    std::string_view vendor;
    bool (*identify)(const std::string& path);
    DataDirectory (*read)(const std::filesystem::path& path, const ReadOptions& options);
    DirectoryMetadata (*read_metadata)(const std::filesystem::path& path);
};

// The text from the last point of the last path component; a leading point does not count,
// so "RUN01.D/" and ".hidden" have no extension.
[[nodiscard]] std::string path_extension(const std::string& path);

}  // namespace elutra::corvane
