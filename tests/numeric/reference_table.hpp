/*
 * Loads a whitespace-separated reference table into a map from row name to its numbers, which the
 * numeric tests look up by name or read as sample indices.
 */
#pragma once
// Reads the reference tables written by make_reference.py: lines "name v1 v2 ...".

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace elutra::numeric::testing {

class ReferenceTable {
public:
    explicit ReferenceTable(const std::string& file_name) {
        // ELUTRA_SOURCE_DIR is a macro that must be defined by the build.
        const std::string path = std::string(ELUTRA_SOURCE_DIR) + "/tests/numeric/reference/" + file_name;
        std::ifstream in(path);
        if (!in) throw std::runtime_error("missing reference table " + path);
        std::string line;
        while (std::getline(in, line)) {
            // Blank lines and lines starting with '#' are skipped.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            // A repeated name appends to its existing row; a name with no numbers gives an empty
            // row.
            std::vector<double>& values = _rows[key];
            std::string token;
            while (fields >> token) values.push_back(std::stod(token));
        }
    }

    [[nodiscard]] const std::vector<double>& operator[](const std::string& key) const {
        const auto found = _rows.find(key);
        // A missing name throws std::runtime_error.
        if (found == _rows.end()) throw std::runtime_error("no reference row " + key);
        return found->second;
    }

    [[nodiscard]] std::vector<std::size_t> positions(const std::string& key) const {
        std::vector<std::size_t> out;
        // Each value is truncated toward zero to a sample index.
        for (const double v : (*this)[key]) out.push_back(static_cast<std::size_t>(v));
        return out;
    }

private:
    std::map<std::string, std::vector<double>> _rows;
};

}  // namespace elutra::numeric::testing
