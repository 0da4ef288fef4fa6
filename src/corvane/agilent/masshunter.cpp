/*
 * Reads the profile MS data of a MassHunter AcqData folder into one matrix of scans by m/z. The
 * scan count is summed over the time segments of MSTS.xml. The ScanRecordType of MSScan.xsd is
 * flattened into field offsets, which pull each scan's time and profile-block position and sizes
 * out of MSScan.bin; each scan is paired with its calibration record from MSMassCal.bin. Every
 * block in MSProfile.bin is LZF-decompressed twice: first to collect x0 and dx and build the m/z
 * label table, then to add the intensities into their columns.
 */
#include "corvane/agilent/masshunter.hpp"

#include <lzf.h>

#include <limits>
#include <optional>
#include <variant>

#include "corvane/byte_reader.hpp"
#include "corvane/label_index.hpp"
#include "corvane/text_util.hpp"
#include "corvane/xml_document.hpp"
#include "io/error.hpp"

namespace elutra::corvane::masshunter {
namespace fs = std::filesystem;

namespace {

// This little-endian 32-bit word gives where the contiguous scan records begin.
constexpr std::size_t scan_records_pointer = 88;  // MSScan.bin: offset of the first scan record
// Each calibration record holds one little-endian double at its start and another calibration_base
// bytes in.
constexpr std::size_t calibration_start = 76;     // MSMassCal.bin
constexpr std::size_t calibration_record = 84;
constexpr std::size_t calibration_base = 8;
// The decompressed block starts with x0 and dx as little-endian doubles, followed by one
// little-endian 32-bit intensity per point.
constexpr std::size_t spectrum_header = 16;  // x0 and dx before the intensities
// Nested types deeper than this throw.
constexpr std::size_t nesting_limit = 32;    // guards against a schema type that contains itself
// LZF cannot expand a block more than about 100-fold; a larger stated size is a corrupt record.
constexpr std::uint64_t lzf_expansion_limit = 128;

// The enum holds the simple XML Schema types that a scan record can hold, each with a fixed byte
// width.
enum class Simple { byte, u16, u32, u64, f32, f64 };

// Names not in the map give no value, and RecordLayout then treats them as complex type names.
std::optional<Simple> simple_type(const std::string& name) {
    static const std::map<std::string, Simple> types = {{"xs:byte", Simple::byte},   {"xs:short", Simple::u16},
                                                        {"xs:int", Simple::u32},     {"xs:long", Simple::u64},
                                                        {"xs:float", Simple::f32}, {"xs:double", Simple::f64}};
    const auto found = types.find(name);
    return found == types.end() ? std::nullopt : std::optional<Simple>(found->second);
}

std::size_t simple_size(Simple type) {
    switch (type) {
        case Simple::byte: return 1;
        case Simple::u16: return 2;
        case Simple::u32: case Simple::f32: return 4;
        case Simple::u64: case Simple::f64: return 8;
    }
    return 0;
}

// All values are read little-endian. A 64-bit integer above 2^53 loses precision as a double.
double read_simple(const unsigned char* at, Simple type) {
    switch (type) {
        case Simple::byte: return at[0];
        case Simple::u16: return load_le<std::uint16_t>(at);
        case Simple::u32: return load_le<std::uint32_t>(at);
        case Simple::u64: return static_cast<double>(load_le<std::uint64_t>(at));
        case Simple::f32: return load_le<float>(at);
        case Simple::f64: return load_le<double>(at);
    }
    return 0.0;
}

// A count stored as a floating-point number that no count can be (negative, not finite, beyond 64
// bits) becomes the largest count, which the size checks then refuse.
std::uint64_t read_count(const unsigned char* at, Simple type) {
    // 64-bit counts are read directly so they keep full precision.
    if (type == Simple::u64) return load_le<std::uint64_t>(at);
    const double value = read_simple(at, type);
    // NaN fails both comparisons and so also becomes the maximum. Example: -1.0 gives the maximum,
    // and 3.7 truncates to 3.
    return value >= 0.0 && value < 0x1p64 ? static_cast<std::uint64_t>(value)
                                          : std::numeric_limits<std::uint64_t>::max();
}

// The record type flattened: every simple field under its dotted path, with its offset.
struct FieldSlot {
    // The offset is counted from the start of the record, and the type decides how many bytes are
    // read there.
    std::size_t offset;
    Simple type;
};

// Fields are flattened depth first in schema order and packed with no padding, so the size is the
// sum of their widths. Example: ScanTime xs:double then SpectrumParamValues {PointCount xs:int}
// gives ScanTime at 0, SpectrumParamValues.PointCount at 8, and a size of 12.
class RecordLayout {
public:
    RecordLayout(const ComplexTypes& types, const std::string& name, const fs::path& schema) {
        add(types, name, "", 0, schema);
    }
    [[nodiscard]] std::size_t size() const { return _size; }
    [[nodiscard]] bool has(const std::string& path) const { return _fields.contains(path); }
    [[nodiscard]] FieldSlot field(const std::string& path, const fs::path& schema) const {
        const auto found = _fields.find(path);
        if (found == _fields.end()) {
            throw ParseError(schema.string() + ": the scan record has no field " + path + ".");
        }
        return found->second;
    }

private:
    void add(const ComplexTypes& types, const std::string& type, const std::string& prefix, std::size_t depth,
             const fs::path& schema) {
        const auto found = types.find(type);
        if (found == types.end()) {
            throw ParseError(schema.string() + ": the type " + type + " is neither a simple type nor defined.");
        }
        // A type that contains itself recurses until the depth passes the limit, that is at depth
        // 33.
        if (depth > nesting_limit) {
            throw ParseError(schema.string() + ": the type " + type + " nests too deeply (does it contain itself?).");
        }
        for (const auto& [field, field_type] : found->second) {
            const std::string path = prefix + field;
            if (const auto simple = simple_type(field_type)) {
                // With a duplicate path, emplace keeps the first slot, but _size still grows by
                // the second field's width.
                _fields.emplace(path, FieldSlot{_size, *simple});
                _size += simple_size(*simple);
            } else {
                add(types, field_type, path + ".", depth + 1, schema);
            }
        }
    }

    std::map<std::string, FieldSlot> _fields;
    std::size_t _size = 0;
};

struct ScanEntry {
    double time;
    std::uint64_t points;
    std::uint64_t offset;
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    double coefficient;
    double base;
};

// Scan i's record in MSScan.bin is paired with calibration record i. The time is read as a value,
// while points, offset and both byte counts go through read_count.
std::vector<ScanEntry> read_scans(const fs::path& acq_data, std::size_t count) {
    const fs::path schema = acq_data / "MSScan.xsd";
    const RecordLayout layout(read_complex_types(schema), "ScanRecordType", schema);
    // Triple-quadrupole and other scan-only acquisitions store no profile spectra to read.
    if (!layout.has("SpectrumParamValues.UncompressedByteCount")) {
        throw ParseError(acq_data.string() + ": this MassHunter layout (no profile spectra, as in triple-quadrupole "
                         "data) is not supported; read the folder without --hrms.");
    }
    const FieldSlot time = layout.field("ScanTime", schema);
    const FieldSlot points = layout.field("SpectrumParamValues.PointCount", schema);
    const FieldSlot offset = layout.field("SpectrumParamValues.SpectrumOffset", schema);
    const FieldSlot compressed = layout.field("SpectrumParamValues.ByteCount", schema);
    const FieldSlot uncompressed = layout.field("SpectrumParamValues.UncompressedByteCount", schema);

    const auto index = ByteReader::open(acq_data / "MSScan.bin");
    // The scan records follow one another from this offset, each layout.size() bytes long.
    const std::size_t first = index.le<std::uint32_t>(scan_records_pointer, "the offset of the first scan record");
    index.require_items(count, layout.size(), first, "scan records");
    const fs::path calibration_path = acq_data / "MSMassCal.bin";
    if (!fs::exists(calibration_path)) {
        throw FileNotFound(calibration_path.string() + " is missing; it is needed to read the profile spectra.");
    }
    const auto calibration = ByteReader::open(calibration_path);
    // One 84-byte calibration record per scan must fit after offset 76.
    calibration.require_items(count, calibration_record, calibration_start, "calibration records");

    std::vector<ScanEntry> scans(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* record = index.data() + first + i * layout.size();
        const unsigned char* cal = calibration.data() + calibration_start + i * calibration_record;
        scans[i] = {read_simple(record + time.offset, time.type),
                    read_count(record + points.offset, points.type),
                    read_count(record + offset.offset, offset.type),
                    read_count(record + compressed.offset, compressed.type),
                    read_count(record + uncompressed.offset, uncompressed.type),
                    load_le<double>(cal),
                    load_le<double>(cal + calibration_base)};
    }
    return scans;
}

// Decompresses the profile block of one scan and checks it holds the scan's points.
const std::vector<unsigned char>& decompress(const ByteReader& profile, const ScanEntry& scan, std::size_t number,
                                             std::vector<unsigned char>& buffer) {
    // Scans are numbered from 1 in the messages.
    const std::string what = "the compressed spectrum of scan " + std::to_string(number + 1);
    const unsigned char* block = profile.require(scan.offset, scan.compressed, what);
    // Divided rather than multiplied: a corrupt point count must not wrap around.
    if (scan.uncompressed > scan.compressed * lzf_expansion_limit + spectrum_header ||
        scan.uncompressed < spectrum_header || (scan.uncompressed - spectrum_header) / 4 < scan.points) {
        throw ParseError(profile.describe("scan " + std::to_string(number + 1) + " states " +
                                          std::to_string(scan.uncompressed) + " decompressed bytes for " +
                                          std::to_string(scan.points) + " points, which cannot be right."));
    }
    // The buffer is reused across scans. The returned reference stays valid only until the next
    // call.
    buffer.resize(scan.uncompressed);
    const unsigned int length = lzf_decompress(block, static_cast<unsigned int>(scan.compressed), buffer.data(),
                                               static_cast<unsigned int>(buffer.size()));
    // lzf_decompress returns 0 on failure, so any length other than the stated size throws.
    if (length != scan.uncompressed) {
        throw ParseError(profile.describe("the spectrum of scan " + std::to_string(number + 1) +
                                          " does not decompress to its stated " + std::to_string(scan.uncompressed) +
                                          " bytes."));
    }
    return buffer;
}

}  // namespace

// The NumOfScans values of the root's TimeSegment children are summed. A missing, non-integer or
// negative count throws, and no segments give 0.
std::size_t read_scan_count(const fs::path& msts_xml) {
    const auto document = XmlDocument::parse_file(msts_xml);
    std::size_t total = 0;
    for (xmlNode* segment : child_elements(document.root(), "TimeSegment")) {
        const auto counts = child_elements(segment, "NumOfScans");
        const auto value = counts.empty() ? std::nullopt : parse_integer(node_text(counts.front()));
        if (!value || *value < 0) {
            throw ParseError(msts_xml.string() + ": a TimeSegment has no valid NumOfScans.");
        }
        total += static_cast<std::size_t>(*value);
    }
    return total;
}

// Each named top-level complexType maps to its fields in order as (name, type) pairs. Unnamed
// types are skipped. A missing name or type attribute becomes "", and an empty type later fails
// lookup in RecordLayout. A repeated type name appends to the same field list.
ComplexTypes read_complex_types(const fs::path& xsd) {
    const auto document = XmlDocument::parse_file(xsd);
    const xmlNode* root = document.root();
    ComplexTypes types;
    for (xmlNode* complex : child_elements(root, "complexType", root->ns, false)) {
        const auto name = attribute(complex, "name");
        if (!name) {
            continue;
        }
        const xmlNode* sequence = nullptr;
        // The first element child is taken as the field sequence, whatever its name.
        for (xmlNode* child = complex->children; child != nullptr && sequence == nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) {
                sequence = child;
            }
        }
        if (sequence == nullptr) {
            throw ParseError(xsd.string() + ": the complex type " + *name + " has no field sequence.");
        }
        auto& fields = types[*name];
        for (xmlNode* element : child_elements(sequence, "element", root->ns, false)) {
            fields.emplace_back(attribute(element, "name").value_or(""), attribute(element, "type").value_or(""));
        }
    }
    return types;
}

DataFile parse_msdata(const fs::path& acq_data, int prec) {
    const auto scans = read_scans(acq_data, read_scan_count(acq_data / "MSTS.xml"));
    const auto profile = ByteReader::open(acq_data / "MSProfile.bin");
    std::vector<unsigned char> buffer;

    // m/z_k = ((x0 + k dx - base) * coefficient)^2; x0 and dx come from each decompressed block.
    std::vector<std::pair<double, double>> axes(scans.size());
    // In this first pass, only x0 and dx are kept from each block. The intensities are read in the
    // second pass.
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const auto& block = decompress(profile, scans[i], i, buffer);
        axes[i] = {load_le<double>(block.data()), load_le<double>(block.data() + 8)};
    }
    // Example: x0 = 10, dx = 0.5, base = 2, coefficient = 0.1 gives (10 - 2) × 0.1 = 0.8, so 0.64
    // for k = 0, and 0.85, so 0.7225 for k = 1.
    const auto for_each_mz = [&](std::size_t i, const auto& visit) {
        const auto [x0, dx] = axes[i];
        for (std::uint64_t k = 0; k < scans[i].points; ++k) {
            const double shifted = (x0 + static_cast<double>(k) * dx - scans[i].base) * scans[i].coefficient;
            visit(shifted * shifted);
        }
    };
    // The table collects every m/z over all scans and rounds them by prec into labels. column()
    // maps an m/z to its label's column.
    const LabelTable<double> table(
        prec, scans.size(),
        [&](std::size_t first, std::size_t last, const auto& visit) {
            for (std::size_t i = first; i < last; ++i) {
                for_each_mz(i, visit);
            }
        },
        profile.path().string());

    std::vector<double> times(scans.size());
    const auto& labels = table.labels();
    auto data = zero_matrix<std::uint64_t>(scans.size(), labels.size());
    for (std::size_t i = 0; i < scans.size(); ++i) {
        times[i] = scans[i].time;
        // The block is decompressed again because the buffer holds only one scan at a time.
        const unsigned char* intensities = decompress(profile, scans[i], i, buffer).data() + spectrum_header;
        std::uint64_t* row = data.data() + i * labels.size();
        std::uint64_t k = 0;
        // k advances once per visited m/z, so intensity k pairs with point k. Points that round to
        // the same label are summed.
        for_each_mz(i, [&](double mz) { row[table.column(mz)] += load_le<std::uint32_t>(intensities + 4 * k++); });
    }
    return DataFile(profile.path(), "MS", std::move(times), labels, std::move(data), Metadata{});
}

// A folder that is not a MassHunter acquisition gives an empty result rather than an error.
// MSMassCal.bin is not checked here; if it is missing, read_scans throws.
std::vector<DataFile> parse_allfiles(const fs::path& path, int prec) {
    const fs::path acq_data = path / "AcqData";
    if (!fs::is_directory(acq_data)) {
        return {};
    }
    for (const char* name : {"MSTS.xml", "MSScan.bin", "MSScan.xsd", "MSProfile.bin"}) {
        if (!fs::exists(acq_data / name)) {
            return {};
        }
    }
    std::vector<DataFile> files;
    files.push_back(parse_msdata(acq_data, prec));
    return files;
}

}  // namespace elutra::corvane::masshunter
