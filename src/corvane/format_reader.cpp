/*
 * Takes a path's extension from its text alone, without asking the file system.
 */
#include "corvane/format_reader.hpp"

namespace elutra::corvane {

std::string path_extension(const std::string& path) {
    const auto separator = path.find_last_of('/');
    const std::string component = separator == std::string::npos ? path : path.substr(separator + 1);
    const auto point = component.find_last_of('.');
    // For ".hidden" the last point is at 0 and the first other character at 1, so it has none;
    // "RUN01.D/" leaves an empty last component and also gets none.
    if (point == std::string::npos || component.find_first_not_of('.') > point) {
        return {};
    }
    return component.substr(point);
}

}  // namespace elutra::corvane
