// One labelled FID peak (model choice with its 101 integrated curves) and one whole sample of 18
// labels (window, baseline, detection, neighbourhoods, fits, ensembles and the 300-dpi figure), on
// the synthetic alkane series of the tests. peer_fid.py times the same steps in numpy/scipy.
// The fits and the neighbourhood bounds run on worker threads, so every benchmark counts the
// process's CPU time and reports wall-clock time.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <sstream>

#include "fid/window/sample_figure.hpp"
#include "fid/model_choice.hpp"
#include "figure/application.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/random.hpp"
#include "engine_settings.hpp"
#include "synthetic_chromatogram.hpp"

namespace {

using namespace elutra;
namespace fs = std::filesystem;

const model::FidParameters settings = fid::testing::engine_settings();

fid::RunData alkane_run() {
    const auto c = fid::testing::alkane_series(1);
    fid::RunData run;
    fid::SampleRecord record;
    record.raw_data.columns = {{"Time (min)", c.time}, {"Value (pA)", c.signal}};
    run.samples.insert_or_assign("S1", record);
    fid::IntegrationMetadata meta;
    for (const auto& p : c.peaks) {
        meta.labels.push_back(p.label);
        meta.retention_times.push_back(p.cen + 0.01);
    }
    meta.labels.push_back("C33");  // 18 labels, one of them missing
    meta.retention_times.push_back(25.0);
    meta.time_column = "Time (min)";
    meta.signal_column = "Value (pA)";
    run.integration_metadata = meta;
    return run;
}

// The corrected window of the sample as the automatic run builds it, and the C25 peak in it.
struct PreparedPeak {
    std::vector<double> x, y;
    numeric::Peaks peaks;
    std::size_t peak = 0;
};

PreparedPeak prepared_peak() {
    const auto c = fid::testing::alkane_series(1);
    PreparedPeak p;
    std::vector<double> signal;
    for (std::size_t i = 0; i < c.time.size(); ++i) {
        if (c.time[i] >= 7.5 && c.time[i] <= 24.5) {
            p.x.push_back(c.time[i]);
            signal.push_back(c.signal[i]);
        }
    }
    std::vector<double> smoothed = numeric::smoother(signal, 35, 3, fid::smoothing_window);
    numeric::clip_negative(smoothed);
    const auto base = numeric::estimate_baseline(p.x, smoothed, {.method = numeric::BaselineMethod::modified_polynomial});
    for (std::size_t i = 0; i < smoothed.size(); ++i) p.y.push_back(std::max(smoothed[i] - base.baseline[i], 0.0));
    p.peaks = fid::detect_peaks(p.y, base.threshold, 0.001);
    const auto match = fid::match_labels(p.x, p.peaks.positions, std::vector<double>{17.0});
    p.peak = p.peaks.positions.at(match.at(0).value());
    return p;
}

void BM_OneLabelledPeak(benchmark::State& state) {
    numeric::seed_random_generator(1);
    const PreparedPeak p = prepared_peak();
    const auto bounds = fid::peak_extended_bounds(p.x, p.y, p.peaks, settings);
    const auto neighbours = fid::overlapping_peaks(p.peaks, bounds, p.peak);
    state.counters["neighbours"] = static_cast<double>(neighbours.size());
    for (auto _ : state) {
        auto result = fid::fit_gaussians(p.x, p.y, p.peak, neighbours, settings, model::FitMode::both);
        benchmark::DoNotOptimize(result.best_fit_area);
    }
}
BENCHMARK(BM_OneLabelledPeak)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same peak in mode single: no neighbourhood, a Gaussian and a skewed Gaussian.
void BM_OneLabelledPeakSingleMode(benchmark::State& state) {
    numeric::seed_random_generator(1);
    const PreparedPeak p = prepared_peak();
    for (auto _ : state) {
        auto result = fid::fit_gaussians(p.x, p.y, p.peak, std::vector<std::size_t>{p.peak}, settings,
                                         model::FitMode::single);
        benchmark::DoNotOptimize(result.best_fit_area);
    }
}
BENCHMARK(BM_OneLabelledPeakSingleMode)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_NeighbourhoodBoundsOfAWindow(benchmark::State& state) {
    const PreparedPeak p = prepared_peak();
    state.counters["detected peaks"] = static_cast<double>(p.peaks.size());
    for (auto _ : state) benchmark::DoNotOptimize(fid::peak_extended_bounds(p.x, p.y, p.peaks, settings));
}
BENCHMARK(BM_NeighbourhoodBoundsOfAWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_WholeSampleOf18Labels(benchmark::State& state) {
    numeric::seed_random_generator(1);
    const fs::path folder = fs::temp_directory_path() / "elutra_fid_bench";
    fs::create_directories(folder);
    const fid::RunData original = alkane_run();
    for (auto _ : state) {
        fid::RunData run = original;
        std::ostringstream out;
        fid::run_peak_integrator(run, "S1", settings, folder, out);
        benchmark::DoNotOptimize(run);
    }
}
BENCHMARK(BM_WholeSampleOf18Labels)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    figure::ensure_application();  // the FID operations clear the vector state Qt leaves behind
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
