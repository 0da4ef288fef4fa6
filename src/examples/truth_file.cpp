/*
 * Writes the truth JSON of one folder: fixed header members, then one object mapping each sample
 * name to its retention shift and another mapping each sample name to its compounds. Every value
 * is built with the document's allocator, which each nested object and string must share with the
 * document it is added to.
 */
#include "examples/truth_file.hpp"

#include "io/json.hpp"

namespace elutra::examples {
namespace {

io::JsonValue number(double value) { return io::JsonValue(value); }

io::JsonValue peak_truth(const SyntheticPeak& peak, io::JsonAllocator& allocator) {
    io::JsonValue entry(rapidjson::kObjectType);
    io::add_member(entry, "trace", io::json_string(peak.trace, allocator), allocator);
    // The area depends on amplitude and sigma alone, so tailing never changes it.
    io::add_member(entry, "area", number(peak.area()), allocator);
    // With positive tailing the apex falls later than the centre, so both are written.
    io::add_member(entry, "retention_time", number(peak.apex()), allocator);
    io::add_member(entry, "center", number(peak.center), allocator);
    io::add_member(entry, "sigma", number(peak.sigma), allocator);
    io::add_member(entry, "amplitude", number(peak.amplitude), allocator);
    io::add_member(entry, "tailing", number(peak.tailing), allocator);
    return entry;
}

}  // namespace

void write_truth_file(const std::filesystem::path& folder, const std::string& description,
                      const std::vector<SyntheticSample>& samples) {
    io::JsonDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    io::add_member(document, "folder", io::json_string(folder.filename().string(), allocator), allocator);
    io::add_member(document, "description", io::json_string(description, allocator), allocator);
    io::add_member(document, "time_unit", io::json_string("min", allocator), allocator);
    // The area unit is generic; each folder's description states its real unit.
    io::add_member(document, "area_unit", io::json_string("signal x min", allocator), allocator);
    io::JsonValue shifts(rapidjson::kObjectType);
    io::JsonValue by_sample(rapidjson::kObjectType);
    for (const SyntheticSample& sample : samples) {
        io::add_member(shifts, sample.name, number(sample.retention_shift), allocator);
        io::JsonValue compounds(rapidjson::kObjectType);
        for (const SyntheticPeak& peak : sample.peaks) {
            // Compounds are keyed by name, in the order of the sample's peaks.
            io::add_member(compounds, peak.compound, peak_truth(peak, allocator), allocator);
        }
        io::add_member(by_sample, sample.name, std::move(compounds), allocator);
    }
    io::add_member(document, "retention_time_shift", std::move(shifts), allocator);
    io::add_member(document, "samples", std::move(by_sample), allocator);
    // Placed at the fixed truth file name inside the folder, indented by 2.
    io::write_json_file(folder / truth_file_name, document, 2, true);
}

}  // namespace elutra::examples
