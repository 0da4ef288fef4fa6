#pragma once
// Byte-by-byte writers of the instrument formats, for tests, examples, fuzzing and
// benchmarks. Each writer lays its fields out at the same named offsets the readers
// use, so a test shows exactly what sits where. No test framework is needed.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace elutra::corvane::fixtures {

// A growable byte image with writes at explicit offsets (the image grows to fit).
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(std::size_t size) : _data(size, 0) {}

    template <typename T>
    Bytes& le(std::size_t offset, T value) {
        return put(offset, &value, sizeof(T), false);
    }
    template <typename T>
    Bytes& be(std::size_t offset, T value) {
        return put(offset, &value, sizeof(T), true);
    }
    template <typename T>
    Bytes& append_le(T value) {
        return le(size(), value);
    }
    template <typename T>
    Bytes& append_be(T value) {
        return be(size(), value);
    }
    Bytes& raw(std::size_t offset, const std::string& bytes);
    Bytes& append(const Bytes& other) { return raw(size(), other.str()); }
    // A header string: a length byte, then each character followed by gap - 1 zero bytes.
    Bytes& text(std::size_t offset, const std::string& text, int gap);
    Bytes& resize(std::size_t size) {
        _data.resize(size, 0);
        return *this;
    }

    [[nodiscard]] std::size_t size() const { return _data.size(); }
    [[nodiscard]] std::string str() const { return std::string(_data.begin(), _data.end()); }
    // The first `size` bytes: a file cut short.
    [[nodiscard]] Bytes truncated(std::size_t size) const;

private:
    Bytes& put(std::size_t offset, const void* value, std::size_t size, bool big_endian);
    std::vector<char> _data;
};

void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_text(const std::filesystem::path& path, const std::string& text);

// ---- ChemStation ----------------------------------------------------------------------
// Delta blocks (marker 16, count, BE 16-bit steps, -32768 + BE 32-bit to set a value), then a 0 marker.
Bytes delta_blocks(const std::vector<std::int32_t>& values);
// Double-delta entries of the values (32767 escapes where a second difference does not fit).
Bytes double_delta(const std::vector<std::int64_t>& values);
using Strings = std::vector<std::pair<std::size_t, std::string>>;  // offset, text

// "179": BE float times, LE doubles from 6144. Strings at their offsets, gap 2.
Bytes ch_179(float start_ms, float end_ms, double scaling, const std::vector<double>& values,
             const Strings& strings = {});
Bytes ch_181(float start_ms, float end_ms, double scaling, const std::vector<std::int64_t>& values,
             const Strings& strings = {});
// "130" (data at 6144, scaling at 4732, signal at 4213, gap 2) or "30" (1024, 644, 596, gap 1).
Bytes ch_delta(const std::string& head, std::int32_t start_ms, std::int32_t end_ms, double scaling,
               const std::vector<std::int32_t>& values, const std::string& signal, const Strings& strings = {});

struct UvSpectrum {
    std::uint32_t time_ms;
    std::vector<std::int32_t> values;  // raw values, delta coded (or doubles with "OL")
};
struct UvFile {
    std::string head = "131";
    std::string file_type = "LC";  // "131": "LC" delta, "OL" doubles
    std::uint16_t first = 4000, last = 4040, step = 20;  // 1/20 nm
    double scaling = 1.0;
    std::vector<UvSpectrum> spectra;
    std::uint32_t stated_count = 0xFFFFFFFF;  // 0xFFFFFFFF: the number of spectra
    Strings strings;
};
Bytes uv_file(const UvFile& file);

struct MsScan {
    std::uint32_t time_ms;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;  // raw m/z (1/20), abundance word
};
struct MsFile {
    bool lc = true;         // "MSD Spectral File" with a BE 32-bit scan count at 278, else LE 16-bit at 322
    bool finished = true;   // false: no file mark, word at 266 is 0 and the scans start at 754
    std::uint16_t start_word = 3000;  // scans begin at 2w - 2
    std::vector<MsScan> scans;
    std::uint32_t stated_count = 0xFFFFFFFF;
    std::string date, method;
};
Bytes ms_file(const MsFile& file);
// Abundance word m * 8^e.
std::uint16_t abundance_word(std::uint16_t mantissa, unsigned exponent);

// ---- MassHunter -----------------------------------------------------------------------
struct ProfileScan {
    double time;
    double x0, dx;
    std::vector<std::uint32_t> intensities;
    double coefficient, base;
};
// Writes AcqData (MSTS.xml, MSScan.xsd, MSScan.bin, MSMassCal.bin, MSProfile.bin) into folder.
void write_masshunter(const std::filesystem::path& acq_data, const std::vector<ProfileScan>& scans);

// ---- MassLynx -------------------------------------------------------------------------
struct IndexRecord {
    std::uint32_t offset;
    std::uint32_t pair_word;  // low 22 bits: number of pairs
    float time;
};
Bytes waters_index(const std::vector<IndexRecord>& records);
// Consecutive scans of `pairs_per_scan[i]` pairs of `width` bytes starting at 0.
std::vector<IndexRecord> consecutive_index(const std::vector<std::uint32_t>& pairs_per_scan, std::size_t width,
                                           const std::vector<float>& times);
Bytes functns_inf(const std::vector<std::vector<float>>& mass_lists);
std::uint64_t pair8(double key, double value);
Bytes pair6(std::int16_t value, unsigned value_exponent, std::uint32_t key_mantissa, unsigned key_exponent);
Bytes chroms_inf(const std::vector<std::string>& records);
Bytes chro_dat(const std::vector<std::pair<float, float>>& pairs);

}  // namespace elutra::corvane::fixtures
