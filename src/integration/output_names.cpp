#include "integration/output_names.hpp"

namespace elutra::integration {

std::string safe_file_name_part(std::string_view name) {
    std::string safe(name);
    for (char& c : safe) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    return safe;
}

// With a suffix appended, a name without separators can never be "." or "..", so it
// always names an entry inside the folder it is joined to.
std::string figure_file_name(std::string_view sample_name, std::string_view group_name) {
    return safe_file_name_part(sample_name) + "_" + safe_file_name_part(group_name) + ".png";
}

std::string record_file_name(std::string_view sample_name) { return safe_file_name_part(sample_name) + ".json"; }

}  // namespace elutra::integration
