#pragma once
// File names of a run's outputs. Sample and group names are user data (file names,
// edited group names), so they are made safe before they become file names; the
// names inside the records and the results table stay as they are.

#include <string>
#include <string_view>

namespace elutra::integration {

// The name with every path separator ("/" and "\") and control character replaced by
// "_", so that, joined to a folder, it stays one entry of that folder.
std::string safe_file_name_part(std::string_view name);

// "{sample name}_{group name}.png"
std::string figure_file_name(std::string_view sample_name, std::string_view group_name);
// "{sample name}.json"
std::string record_file_name(std::string_view sample_name);

}  // namespace elutra::integration
