#include "include_check.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace elutra::layers {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> out;
    for (std::string word; stream >> word;) out.push_back(word);
    return out;
}

// The layer a path below src/ lies in: the longest layer folder holding it ("" for none).
std::string layer_of(const LayerTable& table, const std::string& path) {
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
    if (!layer_of(table, include).empty()) return include;
    const auto beside = (fs::path(file_in_src).parent_path() / include).lexically_normal();
    if (fs::exists(src / beside)) return beside.generic_string();
    return {};
}

}  // namespace

LayerTable read_layer_table(std::istream& in) {
    LayerTable table;
    for (std::string line; std::getline(in, line);) {
        auto parts = words(line);
        if (parts.empty()) continue;
        if (parts[0] == "layer" && parts.size() >= 2 && parts[1].ends_with(':')) {
            auto& sees = table.sees[parts[1].substr(0, parts[1].size() - 1)];
            sees.insert(parts.begin() + 2, parts.end());
        } else if (parts[0] == "allow" && parts.size() == 3) {
            table.allowances.push_back({parts[1], parts[2]});
        } else {
            throw std::runtime_error("Unreadable line in the layer table: " + line);
        }
    }
    return table;
}

CheckResult check_includes(const fs::path& root, const LayerTable& table) {
    static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
    const auto src = root / "src";
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (entry.is_regular_file() && is_source(entry.path()))
            files.push_back(entry.path().lexically_relative(src).generic_string());
    }
    std::sort(files.begin(), files.end());

    CheckResult result;
    std::set<std::size_t> used_allowances;
    for (const auto& file : files) {
        const std::string shown = "src/" + file;
        const auto from = layer_of(table, file);
        std::ifstream in(src / file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include_line)) continue;
            const std::string include = match[1];
            const auto to = layer_of(table, included_path(src, file, include, table));
            if (!from.empty() && !to.empty() && (to == from || table.sees.at(from).contains(to))) continue;
            const auto allowance = std::find(table.allowances.begin(), table.allowances.end(),
                                             Allowance{shown, include});
            if (allowance != table.allowances.end()) {
                used_allowances.insert(static_cast<std::size_t>(allowance - table.allowances.begin()));
                continue;
            }
            result.breaches.push_back({shown, number, from, to, include});
        }
    }
    for (std::size_t i = 0; i < table.allowances.size(); ++i) {
        if (!used_allowances.contains(i)) result.unused_allowances.push_back(table.allowances[i]);
    }
    return result;
}

std::string describe(const Breach& breach) {
    const auto from = breach.from_layer.empty() ? "(no layer)" : breach.from_layer;
    const auto to = breach.to_layer.empty() ? "(no layer)" : breach.to_layer;
    return breach.file + ":" + std::to_string(breach.line) + ": " + from + " -> " + to + " (\"" +
           breach.include + "\")";
}

}  // namespace elutra::layers
