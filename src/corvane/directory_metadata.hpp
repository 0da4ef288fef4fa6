#pragma once
// What a metadata read returns: the directory's data files (parsed, when the side
// files said nothing and the directory had to be read, else their names) and the
// directory metadata.

#include <string>
#include <variant>
#include <vector>

#include "corvane/data_directory.hpp"

namespace elutra::corvane {

struct DirectoryMetadata {
    std::variant<std::vector<DataFilePtr>, std::vector<std::string>> datafiles;
    Metadata metadata;
};

// Detector files followed by analog files.
[[nodiscard]] std::vector<DataFilePtr> all_files(const DataDirectory& directory);

}  // namespace elutra::corvane
