#pragma once
// The per-sample record "{sample name}.json": "Sample Name", then one object per
// compound group holding each compound's PeakRecord (or 0 when the analysis
// returned none).

#include <filesystem>
#include <string>
#include <string_view>

#include "analysis/peak_records.hpp"
#include "io/json.hpp"

namespace elutra::integration {

class SampleRecord {
public:
    explicit SampleRecord(std::string_view sample_name);

    // Opens the group's object. A group name met again keeps its place and starts
    // over, so the later group's object replaces the earlier one.
    void begin_group(std::string_view group_name);
    // Sets a compound of the group opened last; record null writes the number 0.
    void set_compound(std::string_view compound, const analysis::PeakRecord* record);

    [[nodiscard]] const io::JsonValue& json() const { return _document; }
    // Indented by 3, non-ASCII as \u escapes, non-finite numbers as NaN/Infinity.
    [[nodiscard]] std::string json_text() const;
    // Replaces the file whole.
    void write(const std::filesystem::path& path) const;

private:
    io::JsonDocument _document;
    std::string _group;
};

}  // namespace elutra::integration
