#include "corvane/reader.hpp"

#include "corvane/agilent/agilent.hpp"
#include "corvane/waters/waters.hpp"
#include "io/error.hpp"

namespace elutra::corvane {
namespace fs = std::filesystem;

namespace {

enum class Vendor { agilent, waters };

Vendor vendor_of(const std::string& path) {
    const std::string extension = path_extension(path);
    if (upper_case(extension) == ".D") {
        return Vendor::agilent;
    }
    if (lower_case(extension) == ".raw") {
        return Vendor::waters;
    }
    throw ValueError("Corvane cannot read " + path + ".");
}

}  // namespace

std::string path_extension(const std::string& path) {
    const auto separator = path.find_last_of('/');
    const std::string component = separator == std::string::npos ? path : path.substr(separator + 1);
    const auto point = component.find_last_of('.');
    if (point == std::string::npos || component.find_first_not_of('.') > point) {
        return {};
    }
    return component.substr(point);
}

DataDirectory read(const std::string& path, int prec, bool hrms,
                   std::optional<std::vector<std::string>> requested_files) {
    std::error_code unreadable;  // a name too long or a folder we may not enter: not a directory either
    if (path.empty() || !fs::is_directory(path, unreadable)) {
        throw FileNotFound(path + " is not a directory.");
    }
    if (prec < 0) {
        throw ValueError("Invalid precision: " + std::to_string(prec) + ".");
    }
    if (requested_files) {
        for (auto& name : *requested_files) {
            name = lower_case(name);
        }
    }
    if (vendor_of(path) == Vendor::agilent) {
        return agilent::read(path, prec, hrms, requested_files);
    }
    return waters::read(path, prec, requested_files);
}

DirectoryMetadata read_metadata(const std::string& path) {
    if (vendor_of(path) == Vendor::agilent) {
        return agilent::read_metadata(path);
    }
    return waters::read_metadata(path);
}

}  // namespace elutra::corvane
