// Conditioning of a 30,000-sample trace with 40 peaks, and one selection whose neighbourhood holds
// ten overlapping peaks (gi 4000). bench/analysis/peer_engine.py runs the same steps in numpy/scipy.

#include <benchmark/benchmark.h>

#include "analysis/analyzer_core.hpp"
#include "synthetic.hpp"

namespace {

using namespace elutra::analysis;

// 60 minutes at 0.002 min: a chain of ten peaks 0.25 min apart around 20 min, and thirty lone peaks.
testing::Chromatogram bench_trace() {
    std::vector<testing::PeakShape> shapes;
    for (int k = 0; k < 10; ++k) {
        shapes.push_back({80.0 + 5.0 * (k % 4), 19.0 + 0.25 * k, 0.05});
    }
    for (int k = 0; k < 30; ++k) {
        shapes.push_back({50.0 + 3.0 * (k % 7), 24.0 + 1.2 * k, 0.04 + 0.002 * (k % 5)});
    }
    return testing::make_chromatogram(30000, 0.0, 0.002, shapes, 10.0, 0.1, 0.3);
}

void BM_Conditioning(benchmark::State& state) {
    const auto c = bench_trace();
    const elutra::model::PeakParameters settings;
    std::size_t peaks = 0;
    for (auto _ : state) {
        const ConditionedTrace trace = condition_trace(c.x, c.y, settings);
        peaks = trace.peaks().size();
        benchmark::DoNotOptimize(trace.y_filtered.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
}
BENCHMARK(BM_Conditioning)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Selection(benchmark::State& state) {
    const auto c = bench_trace();
    AnalyzerCore core({"trace"}, {}, elutra::model::PeakParameters{});
    core.condition_trace(0, c.x, c.y);
    const std::size_t peak = *core.nearest_peak(0, 20.0, 0.1);
    double area = 0.0;
    for (auto _ : state) {
        area = core.quantify_peak(0, peak).area;
        benchmark::DoNotOptimize(area);
    }
    state.counters["area"] = area;
}
BENCHMARK(BM_Selection)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
