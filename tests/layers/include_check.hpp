#pragma once
// The include check: every #include "..." below src/ against the layer table of cmake/layers.cmake.

#include <filesystem>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace elutra::layers {

// One include the table forbids, tolerated in one file until another branch removes it.
struct Allowance {
    std::string from;     // the including file, "src/input/data_schema.hpp"
    std::string include;  // the text between the quotes
    bool operator==(const Allowance&) const = default;
};

struct LayerTable {
    std::map<std::string, std::set<std::string>> sees;  // layer → every layer it may use
    std::vector<Allowance> allowances;
};

// Reads the table the build writes: "layer NAME: SEEN..." and "allow FILE INCLUDE" lines.
LayerTable read_layer_table(std::istream& in);

// An include that crosses the table; to_layer is empty when the include names no layer.
struct Breach {
    std::string file;  // "src/numeric/peaks.cpp"
    int line = 0;
    std::string from_layer;
    std::string to_layer;
    std::string include;
    bool operator==(const Breach&) const = default;
};

struct CheckResult {
    std::vector<Breach> breaches;            // in file order, then line order
    std::vector<Allowance> unused_allowances;  // allowances no include needs any more
};

// Checks every .cpp/.hpp/.h file below root/src.
CheckResult check_includes(const std::filesystem::path& root, const LayerTable& table);

// "src/numeric/peaks.cpp:12: numeric -> analysis (\"analysis/boundaries.hpp\")"
std::string describe(const Breach& breach);

}  // namespace elutra::layers
