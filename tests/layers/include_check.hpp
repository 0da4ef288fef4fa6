#pragma once
// The include check: every #include "..." below src/ against the layer table of cmake/layers.cmake,
// and every #include <...> of a Qt Widgets header against the layers that may use Qt Widgets.

#include <filesystem>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <string_view>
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
    std::set<std::string> widget_layers;                // the layers that may use Qt Widgets
    std::vector<Allowance> allowances;
};

// Reads the table the build writes: "layer NAME: SEEN...", "widgets LAYER..." and
// "allow FILE INCLUDE" lines.
LayerTable read_layer_table(std::istream& in);

// The Qt Widgets headers as includes name them: the entries of its include folder ("QWidget",
// "qdialog.h"). An empty path gives none.
std::set<std::string> widget_headers(const std::filesystem::path& qt_widgets_folder);

// The to_layer of an include of a Qt Widgets header.
inline constexpr std::string_view qt_widgets = "Qt Widgets";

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

// Checks every .cpp/.hpp/.h file below root/src; widget_headers: the Qt Widgets header names
// (<QtWidgets/...> is one always).
CheckResult check_includes(const std::filesystem::path& root, const LayerTable& table,
                           const std::set<std::string>& widget_headers = {});

// "src/numeric/peaks.cpp:12: numeric -> analysis (\"analysis/boundaries.hpp\")",
// "src/analysis/area.cpp:3: analysis -> Qt Widgets (<QDialog>)"
std::string describe(const Breach& breach);

}  // namespace elutra::layers
