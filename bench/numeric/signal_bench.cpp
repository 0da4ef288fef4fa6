// Smoothing, peak finding and the asymmetric least-squares baseline from 10⁴ to 10⁶ samples, on the
// inputs that peer_signal.py times in scipy. Run with `--write-reference DIR` first: it writes those
// inputs and Elutra's results there, so that the peer checks it computes the same before it times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "numeric/peaks.hpp"
#include "numeric/penalized_least_squares.hpp"
#include "numeric/savgol.hpp"

namespace elutra::numeric::bench {
namespace {

constexpr double baseline_lam = 1e6;
constexpr int baseline_solves = 50;
constexpr double peak_prominence = 2.0;

// n samples 0.001 min apart: a curved baseline, a Gaussian peak every 0.73 min and noise, as
// long_trace() at 30,000 samples. Each peak is added within ±0.25 min of its centre only (25 widths
// and more away it is far below the last bit of the sum), so long traces take no quadratic time.
std::vector<double> scaled_trace(std::size_t n) {
    Noise noise;
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 0.001 * static_cast<double>(i);
        y[i] = 5.0 + 2.0 * t + 0.1 * t * t;
    }
    for (int k = 0; 0.5 + 0.73 * k < 0.001 * static_cast<double>(n) + 0.25; ++k) {
        const double centre = 0.5 + 0.73 * k;
        const double width = 0.01 + 0.002 * (k % 5);
        const auto first = static_cast<std::size_t>(std::max(0.0, (centre - 0.25) * 1000.0));
        const auto end = std::min(n, static_cast<std::size_t>((centre + 0.25) * 1000.0) + 1);
        for (std::size_t i = first; i < end; ++i) {
            const double t = 0.001 * static_cast<double>(i);
            y[i] += (20.0 + 7.0 * (k % 7)) * std::exp(-(t - centre) * (t - centre) / (2.0 * width * width));
        }
    }
    for (double& value : y) value += noise.next(0.5);
    return y;
}

const std::vector<double>& trace(std::size_t n) {
    static std::map<std::size_t, std::vector<double>> traces;
    auto found = traces.find(n);
    if (found == traces.end()) found = traces.emplace(n, scaled_trace(n)).first;
    return found->second;
}

// 50 solves with the asymmetric weights updated after each, as an asymmetric least-squares baseline
// does; the system is set up once and solved into the same buffer. Returns the last baseline.
std::vector<double> baseline_solves_on(const std::vector<double>& y) {
    PenalizedLeastSquares solver(y.size(), baseline_lam);
    std::vector<double> w(y.size(), 1.0);
    std::vector<double> b(y.size());
    for (int it = 0; it < baseline_solves; ++it) {
        solver.solve(w, y, b);
        for (std::size_t i = 0; i < y.size(); ++i) w[i] = y[i] > b[i] ? 0.001 : 0.999;
    }
    return b;
}

void savgol(benchmark::State& state, std::size_t window) {
    const std::vector<double>& y = trace(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(savgol_filter(y, window, 3));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 9/3 is the analysis window's usual smoother, 35/3 the FID smoother's.
BENCHMARK_CAPTURE(savgol, 9_3, 9)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Arg(30'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(savgol, 35_3, 35)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Arg(30'000)->Unit(benchmark::kMicrosecond);

void find_peaks_prominence(benchmark::State& state) {
    const std::vector<double>& y = trace(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(find_peaks(y, {.min_prominence = peak_prominence}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(find_peaks_prominence)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Arg(30'000)->Unit(benchmark::kMicrosecond);

void baseline_50_solves(benchmark::State& state) {
    const std::vector<double>& y = trace(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(baseline_solves_on(y));
    state.SetItemsProcessed(state.iterations() * state.range(0) * baseline_solves);
}
BENCHMARK(baseline_50_solves)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Arg(30'000)->Unit(benchmark::kMillisecond);

void write_doubles(const std::filesystem::path& file, const std::vector<double>& values) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)));
}

// Per size: the input, both smoothings, the kept peaks (position, prominence, bases) and the last
// baseline, as raw little-endian doubles.
void write_reference(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const std::size_t n : {10'000u, 30'000u, 100'000u, 1'000'000u}) {
        const std::vector<double>& y = trace(n);
        const std::string size = std::to_string(n);
        write_doubles(folder / ("trace_" + size + ".f64"), y);
        for (const std::size_t window : {9u, 35u})
            write_doubles(folder / ("savgol_" + std::to_string(window) + "_" + size + ".f64"), savgol_filter(y, window, 3));
        const Peaks peaks = find_peaks(y, {.min_prominence = peak_prominence});
        std::vector<double> table;
        for (std::size_t j = 0; j < peaks.size(); ++j)
            table.insert(table.end(), {static_cast<double>(peaks.positions[j]), peaks.prominences[j],
                                       static_cast<double>(peaks.left_bases[j]), static_cast<double>(peaks.right_bases[j])});
        write_doubles(folder / ("peaks_" + size + ".f64"), table);
        write_doubles(folder / ("baseline_" + size + ".f64"), baseline_solves_on(y));
    }
}

}  // namespace
}  // namespace elutra::numeric::bench

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-reference") == 0) {
        elutra::numeric::bench::write_reference(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
