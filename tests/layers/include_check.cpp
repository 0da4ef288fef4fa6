/*
 * Scans every source file below src/ line by line for #include directives and reports each one
 * that crosses layers in a way the layer table does not allow. A quoted include is mapped to the
 * layer it lands in, either by its written path or by a path beside the including file. An angled
 * include is checked only against the Qt Widgets headers and the layers allowed to use them.
 * Breaches that match an allowance are dropped, and allowances no breach used are reported
 * afterwards.
 */
#include "include_check.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace elutra::layers {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> out;
    // Splits on any run of whitespace, so repeated spaces or tabs in a table line create no empty
    // words.
    for (std::string word; stream >> word;) out.push_back(word);
    return out;
}

// The layer a path below src/ lies in: the longest layer folder holding it ("" for none).
std::string layer_of(const LayerTable& table, const std::string& path) {
    // The longest match wins, so files in core/window belong to that layer rather than to core.
    // The trailing slash keeps core from matching a folder such as corex.
    std::string best;
    for (const auto& [layer, sees] : table.sees) {
        if (path.starts_with(layer + "/") && layer.size() > best.size()) best = layer;
    }
    return best;
}

bool is_source(const fs::path& path) {
    const auto extension = path.extension();
    return extension == ".cpp" || extension == ".hpp" || extension == ".h";
}

// Where an include lands, below src/: a layer path as written, or else a path beside the
// including file (which must then exist). Empty when it is neither.
std::string included_path(const fs::path& src, const std::string& file_in_src, const std::string& include,
                          const LayerTable& table) {
    // An include whose written path lies in a layer is taken as it stands, without checking that
    // the file exists.
    if (!layer_of(table, include).empty()) return include;
    const auto beside = (fs::path(file_in_src).parent_path() / include).lexically_normal();
    if (fs::exists(src / beside)) return beside.generic_string();
    return {};
}

bool is_widget_header(const std::string& include, const std::set<std::string>& widget_headers) {
    // The QtWidgets module header and anything under QtWidgets/ count even when widget_headers is
    // empty.
    return include == "QtWidgets" || include.starts_with("QtWidgets/") || widget_headers.contains(include);
}

// The includes of one file that cross the table, before allowances.
class FileCheck {
public:
    // src, table and widget_headers are held by reference and must outlive the check. The layer of
    // the including file is worked out once, here.
    FileCheck(const fs::path& src, std::string file, const LayerTable& table,
              const std::set<std::string>& widget_headers)
        : _src(src), _file(std::move(file)), _from(layer_of(table, _file)), _table(table),
          _widget_headers(widget_headers) {}

    // The breach the line makes; none when it includes nothing the table forbids.
    [[nodiscard]] std::optional<Breach> breach(const std::string& line, int number) const {
        // Both patterns allow only whitespace before the #, so a commented-out include does not
        // match.
        static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
        static const std::regex angled(R"(^\s*#\s*include\s*<([^>]+)>)");
        std::smatch match;
        if (std::regex_search(line, match, quoted)) {
            const std::string include = match[1];
            const auto to = layer_of(_table, included_path(_src, _file, include, _table));
            // A quoted include passes only when both ends lie in a layer and the target is the
            // same layer or one the source sees. A file outside every layer, or an include landing
            // outside every layer, is always a breach. at() finds _from because a non-empty
            // layer_of result is always a key of sees.
            if (!_from.empty() && !to.empty() && (to == _from || _table.sees.at(_from).contains(to))) return {};
            return Breach{"src/" + _file, number, _from, to, include};
        }
        if (std::regex_search(line, match, angled)) {
            const std::string include = match[1];
            // An angled include is a breach only when it names a Qt Widgets header and the
            // including layer is not marked for widgets. Other system headers always pass.
            if (!is_widget_header(include, _widget_headers) || _table.widget_layers.contains(_from)) return {};
            return Breach{"src/" + _file, number, _from, std::string(qt_widgets), include};
        }
        return {};
    }

private:
    const fs::path& _src;
    std::string _file;
    std::string _from;
    const LayerTable& _table;
    const std::set<std::string>& _widget_headers;
};

}  // namespace

LayerTable read_layer_table(std::istream& in) {
    LayerTable table;
    for (std::string line; std::getline(in, line);) {
        auto parts = words(line);
        if (parts.empty()) continue;
        // The name must end in a colon. For example, "layer core: numeric io" lets core see
        // numeric and io. operator[] creates an empty set, so "layer io:" still defines io.
        if (parts[0] == "layer" && parts.size() >= 2 && parts[1].ends_with(':')) {
            auto& sees = table.sees[parts[1].substr(0, parts[1].size() - 1)];
            sees.insert(parts.begin() + 2, parts.end());
        } else if (parts[0] == "widgets") {
            table.widget_layers.insert(parts.begin() + 1, parts.end());
        } else if (parts[0] == "allow" && parts.size() == 3) {
            table.allowances.push_back({parts[1], parts[2]});
        } else {
            // Any other non-empty line stops reading with an exception, including a layer line
            // without its colon.
            throw std::runtime_error("Unreadable line in the layer table: " + line);
        }
    }
    return table;
}

std::set<std::string> widget_headers(const fs::path& qt_widgets_folder) {
    std::set<std::string> names;
    // An empty path gives no names, which leaves only the built-in QtWidgets names in
    // is_widget_header.
    if (qt_widgets_folder.empty()) return names;
    for (const auto& entry : fs::directory_iterator(qt_widgets_folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

CheckResult check_includes(const fs::path& root, const LayerTable& table,
                           const std::set<std::string>& widget_headers) {
    const auto src = root / "src";
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (entry.is_regular_file() && is_source(entry.path()))
            files.push_back(entry.path().lexically_relative(src).generic_string());
    }
    // Sorting makes the breaches come out in file order whatever the directory order is, and lines
    // within a file are read in order.
    std::sort(files.begin(), files.end());

    CheckResult result;
    // Records the positions in table.allowances of the allowances that some breach matched, so the
    // rest can be listed as unused.
    std::set<std::size_t> used_allowances;
    for (const auto& file : files) {
        const FileCheck check(src, file, table, widget_headers);
        std::ifstream in(src / file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            auto breach = check.breach(line, ++number);
            if (!breach) continue;
            // The match uses the breach's file path with the src/ prefix and the include text
            // exactly as written.
            const auto allowance = std::find(table.allowances.begin(), table.allowances.end(),
                                             Allowance{breach->file, breach->include});
            if (allowance != table.allowances.end()) {
                used_allowances.insert(static_cast<std::size_t>(allowance - table.allowances.begin()));
                continue;
            }
            result.breaches.push_back(std::move(*breach));
        }
    }
    for (std::size_t i = 0; i < table.allowances.size(); ++i) {
        if (!used_allowances.contains(i)) result.unused_allowances.push_back(table.allowances[i]);
    }
    return result;
}

std::string describe(const Breach& breach) {
    // An empty layer is shown as (no layer), and widget includes are shown in angle brackets, e.g.
    // src/stray/tool.cpp:1: (no layer) -> io ("io/text.hpp").
    const auto from = breach.from_layer.empty() ? "(no layer)" : breach.from_layer;
    const auto to = breach.to_layer.empty() ? "(no layer)" : breach.to_layer;
    const auto include =
        breach.to_layer == qt_widgets ? "<" + breach.include + ">" : "\"" + breach.include + "\"";
    return breach.file + ":" + std::to_string(breach.line) + ": " + from + " -> " + to + " (" + include + ")";
}

}  // namespace elutra::layers
