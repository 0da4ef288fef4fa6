/*
 * Writes one instrument-style directory per synthetic sample, named after the sample with a ".D"
 * suffix. It holds an MS file of GDGT ion traces, a 254 nm UV signal file and a UTF-16 run log.
 * Each run draws from its own NormalNoise seeded with 1000 plus the run index. So a directory's
 * contents depend only on its sample and position, and not on how many other samples there are.
 * ms_abundance_word packs a count into the MS file's 16-bit word, using a 14-bit mantissa and a
 * base-8 exponent.
 */
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "examples/gdgt_design.hpp"
#include "examples/instrument_examples.hpp"
#include "corvane/fixtures/fixture_writers.hpp"

namespace elutra::examples {
namespace fs = std::filesystem;
namespace fx = corvane::fixtures;

namespace {

// SIM cycle of the 15 ions: one scan every 1.2 s over a 60 min run.
constexpr std::uint32_t scan_interval_ms = 1200;
// 3001 scans at 1200 ms cover 0 to 3,600,000 ms, which is 0 to 60 min inclusive.
constexpr std::size_t scan_count = 3001;
constexpr const char* method_name = "GDGT_SIM_APCI.M";

// The hour is 8 + run and the minute 10 + 7·run, each padded to two digits. For example, run 1
// gives 09:17:07.
std::string acquisition_date(std::size_t run) { return fmt::format("12-Mar-24, {:02}:{:02}:07", 8 + run, 10 + 7 * run); }

// Each ion has its own chemical background, always well above zero, rising with the solvent gradient.
Baseline ion_background(NormalNoise& random) {
    // The fields are offset, slope and curvature. The offset is log-normal around 1500 (a factor
    // e^±0.3 per SD), and the slope is 18 ± 4 counts per minute.
    return {1500.0 * std::exp(random.normal(0.0, 0.3)), 18.0 + 4.0 * random.normal(), -0.05};
}

fx::Bytes ms_file(const SyntheticSample& sample, std::size_t run, NormalNoise& random) {
    std::vector<double> minutes(scan_count);
    // The multiplication stays in integer milliseconds before the division. For example, k = 3000
    // gives exactly 60.0 min.
    for (std::size_t k = 0; k < scan_count; ++k) {
        minutes[k] = static_cast<double>(k * scan_interval_ms) / 60000.0;
    }
    const NoiseModel noise{120.0, 0.01};
    std::vector<std::vector<double>> traces;
    for (const MsTrace& trace : gdgt_traces()) {
        // Each ion draws its own background from the shared generator before its noise is drawn.
        // Reordering gdgt_traces therefore changes every value that follows.
        traces.push_back(measured_trace(minutes, sample.peaks, trace.id, ion_background(random), noise, random, true));
    }
    fx::MsFile file;
    file.date = acquisition_date(run);
    file.method = method_name;
    for (std::size_t k = 0; k < scan_count; ++k) {
        // Each scan's time is its retention in milliseconds. Its pairs list the ions in
        // gdgt_traces order, each with its packed abundance.
        fx::MsScan scan{static_cast<std::uint32_t>(k * scan_interval_ms), {}};
        for (std::size_t i = 0; i < traces.size(); ++i) {
            scan.pairs.emplace_back(gdgt_traces()[i].raw_mz, ms_abundance_word(traces[i][k]));
        }
        file.scans.push_back(std::move(scan));
    }
    return fx::ms_file(file);
}

// 254 nm: the injection front and two early UV-active matrix compounds; GDGTs do not absorb.
fx::Bytes uv_signal(std::size_t run, NormalNoise& random) {
    // The grid runs from 0 to 60 min in steps of 0.01 min.
    constexpr std::size_t points = 6001;  // every 0.01 min from 0 to 60 min
    constexpr double scaling = 0.001;     // raw counts to mAU
    const std::vector<double> minutes = time_grid(0.0, 0.01, points);
    const std::vector<SyntheticPeak> peaks = {{"front", "254", 250.0, 1.1, 0.04, 2.0},
                                              {"matrix A", "254", 30.0, 5.2, 0.08, 1.0},
                                              {"matrix B", "254", 12.0, 11.8, 0.10, 1.0}};
    const auto mau = measured_trace(minutes, peaks, "254", {0.5, 0.02, 0.0}, {0.05, 0.002}, random);
    std::vector<std::int32_t> raw(points);
    for (std::size_t k = 0; k < points; ++k) {
        // Dividing by the scaling gives raw counts. For example, 12.3456 mAU rounds to 12346.
        raw[k] = static_cast<std::int32_t>(std::lround(mau[k] / scaling));
    }
    return fx::ch_delta("130", 0, 3600000, scaling, raw, "DAD1 A, Sig=254,4 Ref=360,100",
                        {{858, "GDGT example"}, {2391, acquisition_date(run)}, {2574, method_name},
                         {3089, "LC-MS example"}, {4172, "mAU"}});
}

// The run log is UTF-16 text, as the instrument writes it.
std::string run_log(const SyntheticSample& sample, std::size_t run) {
    const std::string vial = fmt::format("P1-A-{:02}", run + 1);
    const std::string text = fmt::format(
        "{0} Method started: line# {1} vial# {2} inj# 1\r\n"
        "{0} Instrument running sample {3} location '{2}'\r\n"
        "{0} Method completed\r\n",
        acquisition_date(run), run + 1, vial, sample.name);
    // Appending a zero byte after each character gives the little-endian UTF-16 code unit of any
    // ASCII character. No byte-order mark is written.
    std::string wide;
    for (const char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

}  // namespace

std::uint16_t ms_abundance_word(double counts) {
    constexpr double largest_mantissa = 16383.0;
    // Negative counts are clamped to 0 and fractions are rounded to whole counts before packing.
    const double value = std::round(std::max(0.0, counts));
    unsigned exponent = 0;
    // The loop picks the smallest exponent from 0 to 3 whose range 16383·8^e holds the value. For
    // example, 100000 exceeds 16383 but fits within 131064, so the exponent is 1 and the mantissa
    // is 12500. Anything above 16383·512 keeps exponent 3 and the clamped mantissa 16383.
    while (exponent < 3 && value > largest_mantissa * std::pow(8.0, exponent)) {
        ++exponent;
    }
    const double mantissa = std::min(largest_mantissa, std::round(value / std::pow(8.0, exponent)));
    return fx::abundance_word(static_cast<std::uint16_t>(mantissa), exponent);
}

void write_agilent_directories(const fs::path& folder, const std::vector<SyntheticSample>& samples) {
    for (std::size_t run = 0; run < samples.size(); ++run) {
        const SyntheticSample& sample = samples[run];
        const fs::path directory = folder / (sample.name + ".D");
        fs::create_directories(directory);
        // ms_file draws from this generator before uv_signal does, so swapping those two calls
        // changes both files.
        NormalNoise random(static_cast<std::uint32_t>(1000 + run));
        fx::write_file(directory / "MSD1.MS", ms_file(sample, run, random));
        fx::write_file(directory / "DAD1A.ch", uv_signal(run, random));
        fx::write_text(directory / "RUN.LOG", run_log(sample, run));
    }
}

}  // namespace elutra::examples
