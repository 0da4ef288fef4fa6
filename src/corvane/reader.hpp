#pragma once
// The reader's entry points: a data directory is read by the first format of the reader
// list that identifies its path (".D" Agilent, ".raw" Waters, in any letter case).

#include <span>
#include <string>

#include "corvane/format_reader.hpp"

namespace elutra::corvane {

// Checks the path (an existing directory) and the options, then reads with the path's format.
[[nodiscard]] DataDirectory read(const std::string& path, const ReadOptions& options = {});
// No checks: the path's format reads its metadata.
[[nodiscard]] DirectoryMetadata read_metadata(const std::string& path);

// Every format the reader knows, in the order they are asked.
[[nodiscard]] std::span<const FormatReader> readers();
// The first format that identifies path; "Corvane cannot read {path}." when none does.
[[nodiscard]] const FormatReader& find_reader(const std::string& path);

}  // namespace elutra::corvane
