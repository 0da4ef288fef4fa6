/*
 * Writes one small vendor raw directory for sample W01. It holds an MS function file of
 * interleaved ion and abundance pairs with its scan index, the function and instrument text files,
 * and a UV chromatogram with its channel list. One generator feeds the two MS traces first and the
 * UV trace last, so reordering these calls changes every written value.
 */
#include <algorithm>
#include <cmath>

#include "examples/instrument_examples.hpp"
#include "corvane/fixtures/fixture_writers.hpp"

namespace elutra::examples {
namespace fs = std::filesystem;
namespace fx = corvane::fixtures;

namespace {

constexpr std::size_t scan_count = 601;  // every 0.05 min over 30 min
constexpr double scan_step = 0.05;
// The 8-byte pair format holds values below 2^21.
constexpr double largest_value = 2097151.0;

struct Ion {
    const char* trace;
    double mz;
};
constexpr Ion ions[] = {{"744", 743.8}, {"1302", 1302.3}};

fx::Bytes ms_function(const SyntheticSample& sample, const std::vector<double>& minutes, NormalNoise& random) {
    std::vector<std::vector<double>> traces;
    for (const Ion& ion : ions) {
        traces.push_back(measured_trace(minutes, sample.peaks, ion.trace, {800.0, 10.0, 0.0}, {60.0, 0.01}, random,
                                        true));
    }
    fx::Bytes pairs;
    for (std::size_t k = 0; k < minutes.size(); ++k) {
        for (std::size_t i = 0; i < traces.size(); ++i) {
            // Each scan holds one pair per ion in ions order; counts are rounded and capped so
            // they fit the pair format.
            pairs.append_le<std::uint64_t>(fx::pair8(ions[i].mz, std::min(largest_value, std::round(traces[i][k]))));
        }
    }
    return pairs;
}

}  // namespace

SyntheticSample write_waters_directory(const fs::path& folder) {
    const SyntheticSample sample{"W01", 0.0,
                                 {{"Standard", "744", 3.0e5, 12.0, 0.12, 0.8},
                                  {"GDGT-0", "1302", 8.0e5, 16.0, 0.14, 0.8}}};
    const fs::path directory = folder / (sample.name + ".raw");
    fs::create_directories(directory);
    NormalNoise random(2000);
    const std::vector<double> minutes = time_grid(0.0, scan_step, scan_count);

    // Float copies of the scan times, shared by the scan index and the UV pairs.
    std::vector<float> times;
    for (const double t : minutes) {
        times.push_back(static_cast<float>(t));
    }
    fx::write_file(directory / "_FUNC001.DAT", ms_function(sample, minutes, random));
    fx::write_file(directory / "_FUNC001.IDX",
                   fx::waters_index(fx::consecutive_index(std::vector<std::uint32_t>(scan_count, 2), 8, times)));
    fx::write_file(directory / "_FUNCTNS.INF", fx::functns_inf({{}}));
    fx::write_text(directory / "_extern.inf", "Instrument Parameters - Function 1:\nPolarity\t\t\tPositive+\n");
    fx::write_text(directory / "_HEADER.TXT",
                   "$$ Acquired Name: W01\n$$ Acquired Date: 12-Mar-2024\n$$ Acquired Time: 14:05:33\n"
                   "$$ Bottle Number: 1:A,3\n");

    // A single early, strongly tailing UV peak that is not part of the returned sample, so the
    // truth file leaves it out.
    const std::vector<SyntheticPeak> uv_peaks = {{"front", "uv", 0.4, 0.9, 0.05, 2.0}};
    const auto absorbance = measured_trace(minutes, uv_peaks, "uv", {0.002, 0.0001, 0.0}, {0.0002, 0.0}, random);
    std::vector<std::pair<float, float>> uv;
    for (std::size_t k = 0; k < minutes.size(); ++k) {
        uv.emplace_back(times[k], static_cast<float>(absorbance[k]));
    }
    fx::write_file(directory / "_CHROMS.INF", fx::chroms_inf({"Diode Array 254nm@4.8"}));
    fx::write_file(directory / "_CHRO001.DAT", fx::chro_dat(uv));
    return sample;
}

}  // namespace elutra::examples
