// Latency of an analysis window of 8 or 9 traces x 30,000 samples, from a real mouse click on a
// detected peak or a wheel turn until the figure has been repainted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/window/gdgt_analyzer.hpp"

namespace elutra::analysis {
namespace {

constexpr std::size_t sample_count = 30000;
constexpr double step = 0.002;  // minutes: 0 to 60 min
const std::vector<double> peak_times = {8.0, 16.0, 24.0, 24.35, 32.0, 40.0, 48.0};

input::SampleTable make_sample(int trace_count) {
    input::SampleTable table("bench", sample_count);
    std::vector<double> time(sample_count);
    for (std::size_t i = 0; i < sample_count; ++i) {
        time[i] = step * static_cast<double>(i);
    }
    table.set_column("RT (min)", time);
    unsigned state = 12345;
    for (int k = 0; k < trace_count; ++k) {
        std::vector<double> y(sample_count);
        for (std::size_t i = 0; i < sample_count; ++i) {
            double v = 100.0 + 0.5 * time[i];
            for (std::size_t p = 0; p < peak_times.size(); ++p) {
                const double centre = peak_times[p] + 0.1 * k;
                v += 500.0 * static_cast<double>(p + 1) * std::exp(-0.5 * std::pow((time[i] - centre) / 0.08, 2));
            }
            state = state * 1664525u + 1013904223u;
            y[i] = v + 4.0 * (static_cast<double>(state >> 8) / (1u << 24) - 0.5);
        }
        table.set_column("trace " + std::to_string(k + 1), std::move(y));
    }
    return table;
}

// One user action on the shown window, given the iteration number, subplot and a time near a peak.
using Action = std::function<void(figure::Figure&, std::size_t n, int subplot, double time)>;

// Times `action` plus the repaint it causes on a window of `trace_count` traces x 30,000 samples.
void time_actions(benchmark::State& state, int trace_count, const Action& action) {
    std::vector<std::string> traces;
    TraceCompoundMap compounds;
    for (int k = 0; k < trace_count; ++k) {
        traces.push_back("trace " + std::to_string(k + 1));
        compounds.emplace_back(traces.back(), std::string("compound ") + std::to_string(k + 1));
    }
    GDGTAnalyzer analyzer(make_sample(trace_count), traces, {0.0, 60.0}, compounds, 4000, "bench", true, 10, 9,
                          3, 0.01, 2.0, std::nullopt);
    std::vector<double> milliseconds;
    QTimer script;
    script.setSingleShot(true);
    QObject::connect(&script, &QTimer::timeout, [&] {
        (void)QTest::qWaitForWindowExposed(analyzer.fig()->window(), 5000);
        figure::Figure& fig = *analyzer.fig();
        std::size_t n = 0;
        for (auto _ : state) {
            const int subplot = static_cast<int>(n % static_cast<std::size_t>(trace_count));
            // Alternate lone peaks with the overlapping pair at 24 / 24.35 min.
            const double time = peak_times[n % peak_times.size()] + 0.1 * subplot + 0.01;
            const auto start = std::chrono::steady_clock::now();
            action(fig, n, subplot, time);
            fig.draw_now();
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            ++n;
            milliseconds.push_back(elapsed.count());
            state.SetIterationTime(elapsed.count() / 1000.0);
        }
        QTest::keyClick(fig.canvas(), Qt::Key_Return);
    });
    script.start(0);
    analyzer.run();
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
    state.counters["selected"] = static_cast<double>(analyzer.integrated_peaks().size());
}

QPointF pixel_at(figure::Figure& fig, int subplot, double time) {
    const auto [low, high] = fig.axes(subplot).ylim();
    return fig.axes(subplot).to_pixel(time, low + 0.3 * (high - low));
}

// A real mouse click on a detected peak (fit, area, shading, annotation, layout of the labels).
void click_peak(figure::Figure& fig, std::size_t /*n*/, int subplot, double time) {
    QTest::mouseClick(fig.canvas(), Qt::LeftButton, Qt::NoModifier, pixel_at(fig, subplot, time).toPoint());
}

// Two wheel notches in, then out again, over a peak: new x and y ranges, labels laid out again.
void turn_wheel(figure::Figure& fig, std::size_t n, int subplot, double time) {
    const QPointF at = pixel_at(fig, subplot, time);
    const int delta = n % 2 == 0 ? 240 : -240;
    QWheelEvent event(at, fig.canvas()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(fig.canvas(), &event);
}

void BM_ClickToRedraw8x30000(benchmark::State& state) { time_actions(state, 8, click_peak); }
void BM_ClickToRedraw9x30000(benchmark::State& state) { time_actions(state, 9, click_peak); }
void BM_WheelZoomRedraw9x30000(benchmark::State& state) { time_actions(state, 9, turn_wheel); }
BENCHMARK(BM_ClickToRedraw8x30000)->UseManualTime()->Iterations(56)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickToRedraw9x30000)->UseManualTime()->Iterations(63)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheelZoomRedraw9x30000)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace elutra::analysis

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
