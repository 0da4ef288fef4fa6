#pragma once
// Agilent MassHunter high-resolution profile spectra in a .D directory's "AcqData".

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvane/data_file.hpp"

namespace elutra::corvane::masshunter {

// Complex type name -> its fields (name, type name) in order, from "MSScan.xsd".
using ComplexTypes = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// One DataFile for the profile data of path/AcqData, or none when the files are not all there.
[[nodiscard]] std::vector<DataFile> parse_allfiles(const std::filesystem::path& path, int prec = 0);
// The profile data of an "AcqData" folder.
[[nodiscard]] DataFile parse_msdata(const std::filesystem::path& acq_data, int prec = 0);

[[nodiscard]] std::size_t read_scan_count(const std::filesystem::path& msts_xml);
[[nodiscard]] ComplexTypes read_complex_types(const std::filesystem::path& xsd);

}  // namespace elutra::corvane::masshunter
