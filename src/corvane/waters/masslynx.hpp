#pragma once
// Waters MassLynx .raw directories: function spectra, analog channels, header metadata.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/data_file.hpp"
#include "corvane/metadata.hpp"

namespace elutra::corvane::masslynx {

struct FunctionIndex {
    std::vector<float> times;                // minutes
    std::vector<std::uint32_t> pair_counts;  // pairs per scan
    std::size_t bytes_per_pair;
};

struct ChannelEntry {
    std::string name;
    std::optional<std::string> unit;
};

// Labels and matrix of one function's data file.
struct FunctionData {
    Array ylabels;
    Matrix data;
};

// --- function data -------------------------------------------------------------------------
// path: a data file such as _FUNC001.DAT; polarity absent for a UV function.
[[nodiscard]] DataFile parse_function(const std::filesystem::path& path, int prec = 0,
                                      std::optional<char> polarity = std::nullopt,
                                      const std::optional<std::vector<double>>& calib = std::nullopt);
[[nodiscard]] FunctionIndex parse_funcidx(const std::filesystem::path& path);
// Rows of 32 m/z values, one per function.
[[nodiscard]] std::vector<std::vector<float>> parse_funcinf(const std::filesystem::path& path);
[[nodiscard]] FunctionData parse_funcdat2(const std::filesystem::path& path, const std::vector<std::uint32_t>& counts);
[[nodiscard]] FunctionData parse_funcdat4(const std::filesystem::path& path, const std::vector<std::uint32_t>& counts);
[[nodiscard]] FunctionData parse_funcdat6(const std::filesystem::path& path, const std::vector<std::uint32_t>& counts,
                                          int prec, const std::optional<std::vector<double>>& calib);
[[nodiscard]] FunctionData parse_funcdat8(const std::filesystem::path& path, const std::vector<std::uint32_t>& counts,
                                          int prec, const std::optional<std::vector<double>>& calib);
// c0 + c1 k + c2 k^2 + ..., in 32-bit floating point.
[[nodiscard]] float calibrate(double key, const std::vector<double>& calib_nums);
[[nodiscard]] std::vector<float> calibrate(const std::vector<double>& mzs, const std::vector<double>& calib_nums);
// keyfrac_bits / 2^num_bits.
[[nodiscard]] double calc_frac(std::uint64_t keyfrac_bits, unsigned num_bits);

// --- directory -----------------------------------------------------------------------------
// requested_files: lower-cased names to parse, empty for every file.
[[nodiscard]] std::vector<DataFile> parse_spectrum(const std::filesystem::path& path, int prec = 0,
                                                   const std::vector<std::string>& requested_files = {});
[[nodiscard]] std::vector<DataFile> parse_analog(const std::filesystem::path& path,
                                                 const std::vector<std::string>& requested_files = {});
[[nodiscard]] std::vector<ChannelEntry> parse_chroinf(const std::filesystem::path& path);
[[nodiscard]] std::optional<DataFile> parse_chrodat(const std::filesystem::path& path, const std::string& name,
                                                    const std::optional<std::string>& unit = std::nullopt);
[[nodiscard]] Metadata parse_metadata(const std::filesystem::path& path);
// Function data files (_FUNCnnn.DAT) of a directory, sorted by name.
[[nodiscard]] std::vector<std::filesystem::path> function_files(const std::filesystem::path& path);
// "_CHRO001.DAT" for channel 1.
[[nodiscard]] std::string analog_file_name(std::size_t channel);

}  // namespace elutra::corvane::masslynx
