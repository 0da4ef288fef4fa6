#pragma once
// The reader's entry points: a data directory is read by the reader of its vendor,
// told by its extension (".D" Agilent, ".raw" Waters, in any letter case).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/data_directory.hpp"
#include "corvane/directory_metadata.hpp"

namespace elutra::corvane {

// prec: decimals of the m/z labels (>= 0); hrms: also read Agilent MassHunter profile data;
// requested_files: restrict parsing to these names, compared without regard to case.
[[nodiscard]] DataDirectory read(const std::string& path, int prec = 0, bool hrms = false,
                                 std::optional<std::vector<std::string>> requested_files = std::nullopt);
[[nodiscard]] DirectoryMetadata read_metadata(const std::string& path);

// The text from the last point of the last path component; a leading point does not count,
// so "RUN01.D/" and ".hidden" have no extension.
[[nodiscard]] std::string path_extension(const std::string& path);

}  // namespace elutra::corvane
