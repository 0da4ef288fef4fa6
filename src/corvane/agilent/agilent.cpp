#include "corvane/agilent/agilent.hpp"

#include "corvane/agilent/masshunter.hpp"
#include "corvane/text_util.hpp"
#include "io/folder_listing.hpp"

namespace elutra::corvane::agilent {
namespace fs = std::filesystem;

DataDirectory read(const fs::path& path, int prec, bool hrms, const chemstation::RequestedFiles& requested_files) {
    auto files = chemstation::parse_allfiles(path, prec, requested_files);
    if (hrms) {
        // High-resolution labels are always whole numbers, and every profile file is read.
        for (auto& file : masshunter::parse_allfiles(path)) {
            files.push_back(std::move(file));
        }
    }
    auto metadata = chemstation::parse_metadata(path, files);
    return DataDirectory(path, std::move(files), std::move(metadata));
}

DirectoryMetadata read_metadata(const fs::path& path) {
    auto metadata = chemstation::parse_metadata(path, {});
    if (metadata.size() == 1) {
        const auto directory = read(path);
        return {all_files(directory), directory.metadata};
    }
    std::vector<std::string> names;
    for (const auto& entry : io::sorted_entries(path)) {
        const std::string name = entry.filename().string();
        const std::string ending = lower_case(name.size() >= 3 ? name.substr(name.size() - 3) : name);
        if (ending == ".uv" || ending == ".ch" || ending == ".ms") {
            names.push_back(name);
        }
    }
    return {std::move(names), std::move(metadata)};
}

}  // namespace elutra::corvane::agilent
