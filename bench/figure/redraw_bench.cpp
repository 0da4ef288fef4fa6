// Redraw latency of an analysis-sized figure: 8 stacked subplots of 30,000 samples,
// each with a faint raw trace and a black smoothed trace, drawn and repainted.
#include <benchmark/benchmark.h>

#include "figure/figure.hpp"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace elutra::figure {
namespace {

constexpr int subplot_count = 8;
constexpr int sample_count = 30000;

// All three vectors have sample_count entries. smooth is the noise-free curve, and raw is the same
// curve with noise added.
struct Trace {
    std::vector<double> time;
    std::vector<double> raw;
    std::vector<double> smooth;
};

// A noisy chromatogram with a few Gaussian peaks between 0 and 60 minutes.
Trace make_trace(int seed) {
    Trace trace;
    // Seeding the state per subplot gives every subplot its own noise, the same on every run.
    unsigned state = 12345u + static_cast<unsigned>(seed);
    for (int i = 0; i < sample_count; ++i) {
        // Samples are evenly spaced, and i = sample_count − 1 lands exactly on 60.
        const double t = 60.0 * i / (sample_count - 1);
        double peaks = 0.0;
        for (int k = 1; k <= 6; ++k) {
            // For seed 0 the peaks sit at 8 to 48 min, and subplot 7 moves them to 15 to 55. The
            // tallest peak, 6000 plus the offset of 50, stays below the y limit of 7000.
            const double centre = 8.0 * k + seed;
            peaks += 1000.0 * k * std::exp(-0.5 * std::pow((t - centre) / 0.15, 2));
        }
        // The noise takes the top 24 bits of the state, scaled into [0, 1); shifted by 0.5 and
        // scaled by 20, it falls in [-10, 10).
        state = state * 1664525u + 1013904223u;
        const double noise = 20.0 * (static_cast<double>(state >> 8) / (1u << 24) - 0.5);
        trace.time.push_back(t);
        trace.smooth.push_back(peaks + 50.0);
        trace.raw.push_back(peaks + 50.0 + noise);
    }
    return trace;
}

Figure make_figure() {
    Figure figure(8, 10, subplot_count);
    for (int i = 0; i < subplot_count; ++i) {
        const Trace trace = make_trace(i);
        Axes& axes = figure.axes(i);
        axes.plot(trace.time, trace.raw, {.color = QColor("grey"), .alpha = 0.3});
        axes.plot(trace.time, trace.smooth, {.color = Qt::black});
        axes.set_ylim(0, 7000);
        axes.set_ylabel("trace " + std::to_string(i + 1));
    }
    figure.axes(0).set_xlim(5, 55);
    figure.suptitle("Sample: bench", 16, true);
    // Showing the figure and running the event loop first means the first timed redraw finds the
    // window already up.
    figure.show();
    process_events(0.2);
    return figure;
}

void report(benchmark::State& state, std::vector<double>& milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    // For an even count this picks the upper middle value: with 60 sorted timings it takes index
    // 30.
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
}

// The benchmarks use manual time, so each step's wall-clock duration, converted to seconds,
// becomes that iteration's time.
template <typename Step>
void time_steps(benchmark::State& state, Step step) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        milliseconds.push_back(elapsed.count());
        state.SetIterationTime(elapsed.count() / 1000.0);
    }
    report(state, milliseconds);
}

// A full redraw of the figure, as after a change of the display window.
void BM_Redraw8x30000(benchmark::State& state) {
    Figure figure = make_figure();
    int step = 0;
    time_steps(state, [&] {
        // The shift cycles through 0, 0.5, … 4.5, so the range narrows from [5, 55] to [9.5, 50.5]
        // and then starts again. Every step therefore sees a new range.
        const double shift = (step++ % 10) * 0.5;
        figure.axes(0).set_xlim(5 + shift, 55 - shift);
        figure.draw_now();
    });
}
BENCHMARK(BM_Redraw8x30000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// What one peak selection draws: a shaded curve and an annotation, then the redraw.
void BM_ShadeAnnotateRedraw8x30000(benchmark::State& state) {
    Figure figure = make_figure();
    std::vector<double> curve_x;
    std::vector<double> curve_y;
    for (int i = 0; i < 200; ++i) {
        // The curve has 200 points from 23 to 25 min: a Gaussian centred on 24 min with a height
        // of 3000.
        curve_x.push_back(23.0 + 2.0 * i / 199);
        curve_y.push_back(3000.0 * std::exp(-0.5 * std::pow((curve_x.back() - 24.0) / 0.15, 2)));
    }
    int step = 0;
    time_steps(state, [&] {
        // Each step draws on the next of the 8 subplots in turn.
        Axes& axes = figure.axes(step++ % subplot_count);
        Artist fill = axes.fill_between(curve_x, curve_y, {.color = QColor("grey"), .alpha = 0.5});
        Text text = axes.text(24.2, 3500, "Area: 1234\nRT: 24", {.font_size = 8, .color = QColor("grey")});
        figure.draw_now();
        // Removing the fill and the text inside the timed step keeps the figure from piling up
        // artists; the removal is counted in the time.
        fill.remove();
        text.remove();
    });
}
BENCHMARK(BM_ShadeAnnotateRedraw8x30000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace elutra::figure

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The application has to exist before make_figure creates any window.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
