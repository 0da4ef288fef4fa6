// ChemStation diode-array spectra (.uv): one spectrum record per retention time.
#include "corvane/agilent/chemstation.hpp"

#include "corvane/text_util.hpp"
#include "io/error.hpp"

namespace elutra::corvane::chemstation {
namespace fs = std::filesystem;

namespace {

// The count is big-endian 32-bit. A 0 here sends the file to parse_uv_partial, which reads records
// until the data run out.
constexpr std::size_t spectrum_count_offset = 278;
// The file type is read with a gap of 2 bytes between its characters.
constexpr std::size_t file_type_offset = 347;  // "131" only

// Spectrum record.
constexpr std::size_t record_time = 4;
// The wavelength fields are little-endian 16-bit values in 1/20 nm. Integer division truncates
// them: for example, 3990 becomes 199 nm.
constexpr std::size_t record_first_wavelength = 8;
constexpr std::size_t record_last_wavelength = 10;
constexpr std::size_t record_wavelength_step = 12;
// A record's values begin 22 bytes after the record's start.
constexpr std::size_t record_values = 22;
constexpr int wavelength_units = 20;  // stored in 1/20 nm
// This is the same escape value as in the signal files, but here the steps are read little-endian.
constexpr std::int16_t delta_escape = -32768;

// "OL" files hold plain 8-byte little-endian values, while "LC" files hold delta-coded ones.
enum class Coding { delta, float64 };

struct UvLayout {
    std::size_t scaling_offset;
    std::size_t spectra_offset;
    HeaderOffsets strings;
    int gap;
};

// Version "31" is not read: its spectrum records are laid out otherwise than those of "131",
// and a reading that does not fit the file would look like damage.
const UvLayout layout_131{3085,
                          4096,
                          {{"notebook", 858}, {"operator", 1880}, {"date", 2391}, {"method", 2574}, {"unit", 3093},
                           {"signal", 3136}, {"vialpos", 4055}},
                          2};

// The wavelength grid comes from a single record's first, last and step fields, inclusive.
// Example: 190, 200, 2 gives 190 to 200 in six values. If last is below first, the grid is empty.
// A raw step below 20 truncates to 0 and throws.
std::vector<std::int64_t> wavelengths(const ByteReader& f, std::size_t record) {
    const int first = f.le<std::uint16_t>(record + record_first_wavelength, "the first wavelength") / wavelength_units;
    const int last = f.le<std::uint16_t>(record + record_last_wavelength, "the last wavelength") / wavelength_units;
    const int step = f.le<std::uint16_t>(record + record_wavelength_step, "the wavelength step") / wavelength_units;
    if (step == 0) {
        throw ParseError(f.describe("the wavelength step is 0 nm."));
    }
    std::vector<std::int64_t> values;
    for (int w = first; w <= last; w += step) {
        values.push_back(w);
    }
    return values;
}

// Appends the delta-coded values of one spectrum from `at` and returns the position after them;
// stops early at the end of the file when `stop_at_end` (a partial file) and fails otherwise.
std::size_t decode_spectrum(const ByteReader& f, std::size_t at, std::size_t count, double factor,
                            std::vector<double>& out, bool stop_at_end) {
    // The running value restarts at 0 for every spectrum.
    std::int64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (stop_at_end && !f.has(at, 2)) {
            // Returning the file size makes the caller's f.has(at + record_time, 4) test fail, so
            // reading stops. The values already appended for the cut spectrum stay in `out`.
            return f.size();
        }
        const auto step = f.le<std::int16_t>(at, "a spectrum value");
        at += 2;
        if (step == delta_escape) {
            if (stop_at_end && !f.has(at, 4)) {
                return f.size();
            }
            value = f.le<std::int32_t>(at, "a spectrum value's 32-bit escape");
            at += 4;
        } else {
            value += step;
        }
        out.push_back(static_cast<double>(value) * factor);
    }
    return at;
}

// The values are laid out spectrum after spectrum. The matrix is filled row by row from them, so
// `values` must hold exactly times × labels entries.
DataFile uv_file(const ByteReader& f, std::vector<double> times, std::vector<std::int64_t> labels,
                 const std::vector<double>& values, const UvLayout& layout) {
    RowMatrix<double> data(static_cast<Eigen::Index>(times.size()), static_cast<Eigen::Index>(labels.size()));
    std::copy(values.begin(), values.end(), data.data());
    return DataFile(f.path(), "UV", std::move(times), std::move(labels), std::move(data),
                    read_header(f, layout.strings, layout.gap));
}

}  // namespace

DataFile parse_uv(const fs::path& path) {
    const auto f = ByteReader::open(path);
    // The version string at offset 0 must be "131".
    const std::string head = read_string(f, 0, 1);
    if (head != "131") {
        throw ParseError(unsupported_version(head, path));
    }
    const UvLayout& layout = layout_131;
    const std::string file_type = read_string(f, file_type_offset, 2);
    // A type starting with "OL" selects plain values. Any other type must start with "LC".
    const Coding coding = starts_with(file_type, "OL") ? Coding::float64 : Coding::delta;
    if (coding == Coding::delta && !starts_with(file_type, "LC")) {
        throw ParseError(f.describe("unsupported file type \"" + file_type +
                                    "\" (\"LC\" or \"OL\" spectra were expected)."));
    }
    const std::uint32_t spectra = f.be<std::uint32_t>(spectrum_count_offset, "the number of spectra");
    if (spectra == 0) {
        return parse_uv_partial(path);
    }
    auto labels = wavelengths(f, layout.spectra_offset);
    const std::size_t value_bytes = coding == Coding::delta ? 2 : 8;
    // This check uses 2 bytes per delta value, so it is a lower bound only: each escaped value
    // takes 4 more. decode_spectrum checks each read on its own.
    f.require_items(spectra, record_values + value_bytes * labels.size(), layout.spectra_offset, "spectra");
    // The scaling factor is a big-endian double, whereas the record fields are little-endian.
    const double factor = f.be<double>(layout.scaling_offset, "the scaling factor");

    std::vector<double> times(spectra);
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(spectra) * labels.size());
    std::size_t at = layout.spectra_offset;
    for (std::size_t s = 0; s < spectra; ++s) {
        // The retention time is stored in milliseconds and divided down to minutes.
        times[s] = f.le<std::uint32_t>(at + record_time, "a spectrum's retention time") / 60000.0;
        at += record_values;
        if (coding == Coding::delta) {
            at = decode_spectrum(f, at, labels.size(), factor, values, false);
            continue;
        }
        const unsigned char* raw = f.require(at, 8 * labels.size(), "a spectrum's values");
        for (std::size_t i = 0; i < labels.size(); ++i) {
            values.push_back(load_le<double>(raw + 8 * i) * factor);
        }
        at += 8 * labels.size();
    }
    return uv_file(f, std::move(times), std::move(labels), values, layout);
}

// The version and type checks are not repeated here. Records are decoded as delta-coded until
// fewer than 4 bytes are left for the next time stamp.
DataFile parse_uv_partial(const fs::path& path) {
    const auto f = ByteReader::open(path);
    const UvLayout& layout = layout_131;
    if (!f.has(layout.spectra_offset + record_time, 4)) {
        throw ParseError(f.describe("the header counts no spectra and none follow it (an acquisition that "
                                    "stopped before its first spectrum)."));
    }
    auto labels = wavelengths(f, layout.spectra_offset);
    const double factor = f.be<double>(layout.scaling_offset, "the scaling factor");
    std::vector<double> times;
    std::vector<double> values;
    for (std::size_t at = layout.spectra_offset; f.has(at + record_time, 4);) {
        times.push_back(f.le<std::uint32_t>(at + record_time, "a spectrum's retention time") / 60000.0);
        at = decode_spectrum(f, at + record_values, labels.size(), factor, values, true);
    }
    // A spectrum cut off partway leaves too few values. Example: 3 time stamps with 100
    // wavelengths but only 250 values throws.
    if (values.size() != times.size() * labels.size()) {
        throw ParseError(f.describe("the unfinished spectra hold " + std::to_string(values.size()) +
                                    " values, which do not fill " + std::to_string(times.size()) + " spectra of " +
                                    std::to_string(labels.size()) + " wavelengths."));
    }
    return uv_file(f, std::move(times), std::move(labels), values, layout);
}

}  // namespace elutra::corvane::chemstation
