/*
 * Writes three example folders of plain text data. Planned peaks become samples through
 * make_sample and traces through measured_trace. The IC-MS writer covers two ion runs with two
 * compositions each, the general writer three shifted runs of one plan, and the GC-FID writer five
 * shifted runs of a generated alkane plan. Each writer seeds its own generator and draws in a
 * fixed order, so its output repeats exactly. Each returns its samples in writing order.
 */
#include "examples/text_examples.hpp"

#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "corvane/fixtures/fixture_writers.hpp"
#include "io/csv_writer.hpp"

namespace elutra::examples {
namespace fs = std::filesystem;

namespace {

// A peak of a plan before the run's shift and the sample's scaling: centre and sigma in minutes,
// height in signal units.
struct PlannedPeak {
    std::string compound;
    double center;
    double sigma;
    double height;
};

// The planned peaks with the run's shift and the sample's composition: each height is
// scaled by a log-normal factor of spread `variation`.
SyntheticSample make_sample(std::string name, double shift, const std::vector<PlannedPeak>& plan,
                            std::string_view trace, double tailing, double variation, NormalNoise& random) {
    SyntheticSample sample{std::move(name), shift, {}};
    for (const PlannedPeak& peak : plan) {
        // One draw per peak in plan order. With variation 0 the draw still advances the generator,
        // and the factor is exactly 1.
        sample.peaks.push_back({peak.compound, std::string(trace), peak.height * std::exp(random.normal(0.0, variation)),
                                peak.center + shift, peak.sigma, tailing});
    }
    return sample;
}

// Tab-separated rows of time and signal with fixed decimals, as instrument software exports them.
std::string tab_table(const std::vector<double>& times, const std::vector<double>& values, int time_decimals,
                      int value_decimals) {
    std::string text;
    for (std::size_t k = 0; k < times.size(); ++k) {
        // Decimals are dynamic precisions: with 3 and 0, a time of 1.23 and a signal of 4521.4
        // give the row 1.230, a tab, then 4521.
        fmt::format_to(std::back_inserter(text), "{:.{}f}\t{:.{}f}\n", times[k], time_decimals, values[k],
                       value_decimals);
    }
    return text;
}

// ---- IC-MS --------------------------------------------------------------------------

constexpr const char* ic_ms_signal = "Intensity (counts)";

// One ion run: the subfolder name, the method written into the export header and the planned ions.
struct IcMsRun {
    const char* folder;
    const char* method;
    std::vector<PlannedPeak> ions;
};

const std::vector<IcMsRun>& ic_ms_runs() {
    static const std::vector<IcMsRun> runs = {
        {"Cation_run1",
         "Cation_IC_MS_SIM",
         {{"Lithium", 3.1, 0.07, 4.0e4},
          {"Sodium", 4.0, 0.08, 6.0e5},
          {"Ammonium", 4.7, 0.08, 8.0e4},
          {"Potassium", 5.9, 0.09, 2.0e5},
          {"Magnesium", 9.8, 0.12, 3.0e5},
          {"Calcium", 12.4, 0.14, 7.0e5}}},
        {"Anion_run1",
         "Anion_IC_MS_SIM",
         {{"Fluoride", 3.4, 0.07, 5.0e4},
          {"Chloride", 5.0, 0.08, 9.0e5},
          {"Nitrite", 6.1, 0.09, 3.0e4},
          {"Bromide", 7.6, 0.10, 2.5e4},
          {"Nitrate", 8.6, 0.10, 2.0e5},
          {"Sulfate", 11.5, 0.13, 6.0e5},
          {"Phosphate", 14.0, 0.15, 4.0e4}}},
    };
    return runs;
}

std::string ic_ms_export(const std::string& sample_name, const IcMsRun& run, const std::vector<double>& times,
                         const std::vector<double>& counts) {
    // The column header and the samples' trace name both come from ic_ms_signal, so they always
    // match.
    return fmt::format(
               "Sample Name:\t{}\nInjection Date:\t12-Mar-2024 10:30\nMethod:\t{}\nDetector:\tMSD SIM\n\n"
               "Chromatogram Data:\nTime (min)\t{}\n",
               sample_name, run.method, ic_ms_signal) +
           tab_table(times, counts, 3, 0) + "\nEnd of report\n";
}

// ---- GC-FID -------------------------------------------------------------------------

constexpr const char* fid_signal = "Value (pA)";

// Plant-wax n-alkanes: odd chain lengths dominate, most abundant around C29.
std::vector<PlannedPeak> alkane_plan() {
    std::vector<PlannedPeak> plan;
    for (int n = 16; n <= 32; ++n) {
        const double i = n - 16;
        // A floor of 15 plus a bump over chain length centred at C28, with even chains at 0.35 of
        // odd ones: C29 gets 15 + 250·exp(-(1/3.5)²) ≈ 245, and C28 gets 15 + 250·0.35 = 102.5.
        const double height = 15.0 + 250.0 * std::exp(-std::pow((n - 28) / 3.5, 2)) * (n % 2 == 1 ? 1.0 : 0.35);
        // Each chain elutes 1.05 min later and a little wider than the last: C16 at 9.0 min with
        // sigma 0.012, C32 at 25.8 min with sigma 0.0248.
        plan.push_back({"C" + std::to_string(n), 9.0 + 1.05 * i, 0.012 + 0.0008 * i, height});
    }
    return plan;
}

std::string fid_export(const std::string& sample_name, std::size_t run, const std::vector<double>& times,
                       const std::vector<double>& picoamperes) {
    return fmt::format(
               "Sample Info:\nSample Name\t{}\nOperator\tElutra example\nInjection Date\t14-Mar-2024 {:02}:00\n"
               "Instrument:\nDetector\tFID\nColumn\tDB-5ms 30 m x 0.25 mm x 0.25 um\n"
               "Oven Program\t60 C (1 min), 10 C/min to 320 C, hold 10 min\n"
               "Chromatogram Data:\nTime (min)\t{}\n",
               sample_name, 9 + run, fid_signal) +
           tab_table(times, picoamperes, 4, 3);
}

}  // namespace

std::vector<SyntheticSample> write_ic_ms_exports(const fs::path& folder) {
    NormalNoise random(3000);
    // 1601 points 0.01 min apart cover 0 to 16 min, past the last planned ion at 14 min.
    const std::vector<double> times = time_grid(0.0, 0.01, 1601);
    std::vector<SyntheticSample> samples;
    for (const IcMsRun& run : ic_ms_runs()) {
        fs::create_directories(folder / run.folder);
        // The standard mix has the planned composition; the river water differs.
        for (const auto& [stem, variation] : {std::pair{"std_mix", 0.0}, std::pair{"river_water", 0.4}}) {
            // The sample name joins folder and stem, as the converted CSV files are named, while
            // the export file is named by the stem alone.
            SyntheticSample sample = make_sample(std::string(run.folder) + "_" + stem, 0.0, run.ions, ic_ms_signal,
                                                 1.0, variation, random);
            // A baseline of 3000 counts rising 40 per minute, and noise of 80 counts plus 1% of
            // signal, with values below zero clipped to zero.
            const auto counts = measured_trace(times, sample.peaks, ic_ms_signal, {3000.0, 40.0, 0.0}, {80.0, 0.01},
                                               random, true);
            corvane::fixtures::write_text(folder / run.folder / (std::string(stem) + ".txt"),
                                          ic_ms_export(stem, run, times, counts));
            samples.push_back(std::move(sample));
        }
    }
    return samples;
}

std::vector<SyntheticSample> write_general_csv(const fs::path& folder) {
    static const std::vector<PlannedPeak> plan = {
        {"Theobromine", 3.8, 0.060, 25.0}, {"Theophylline", 5.1, 0.065, 15.0}, {"Caffeine", 7.6, 0.075, 90.0}};
    const double shifts[] = {0.0, 0.03, -0.02};
    NormalNoise random(4000);
    const std::vector<double> times = time_grid(0.0, 0.005, 2401);
    fs::create_directories(folder);
    std::vector<SyntheticSample> samples;
    for (std::size_t run = 0; run < std::size(shifts); ++run) {
        SyntheticSample sample =
            make_sample(fmt::format("run_{:02}", run + 1), shifts[run], plan, "Signal", 0.6, 0.3, random);
        // non_negative stays false here, so noisy values below zero are kept.
        const auto mau = measured_trace(times, sample.peaks, "Signal", {1.5, 0.05, 0.0}, {0.03, 0.0}, random);
        io::CsvWriter csv;
        csv.field("Time (min)").field("Signal").end_row();
        for (std::size_t k = 0; k < times.size(); ++k) {
            csv.field(fmt::format("{:.3f}", times[k])).field(fmt::format("{:.4f}", mau[k])).end_row();
        }
        corvane::fixtures::write_text(folder / (sample.name + ".csv"), csv.text());
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::vector<SyntheticSample> write_gc_fid_exports(const fs::path& folder) {
    const double shifts[] = {0.0, 0.015, -0.01, 0.02, 0.005};
    NormalNoise random(5000);
    // 15001 points 0.002 min apart cover 0 to 30 min, past C32 near 25.8 min.
    const std::vector<double> times = time_grid(0.0, 0.002, 15001);
    const std::vector<PlannedPeak> plan = alkane_plan();
    fs::create_directories(folder);
    std::vector<SyntheticSample> samples;
    for (std::size_t run = 0; run < std::size(shifts); ++run) {
        SyntheticSample sample =
            make_sample(fmt::format("GC_{:02}", run + 1), shifts[run], plan, fid_signal, 0.6, 0.15, random);
        const auto picoamperes =
            measured_trace(times, sample.peaks, fid_signal, {6.0, 0.1, 0.015}, {0.1, 0.002}, random);
        corvane::fixtures::write_text(folder / (sample.name + ".txt"),
                                      fid_export(sample.name, run, times, picoamperes));
        samples.push_back(std::move(sample));
    }
    return samples;
}

}  // namespace elutra::examples
