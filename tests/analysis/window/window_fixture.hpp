#pragma once
// Synthetic samples and a scripted run of the analysis window for the window tests.

#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QTest>
#include <QTimer>

#include "analysis/window/gdgt_analyzer.hpp"
#include "input/sample_table.hpp"

namespace elutra::analysis::testing {

struct GaussianPeak {
    double amp;
    double cen;
    double wid;
    [[nodiscard]] double area() const { return amp * wid * std::sqrt(2.0 * M_PI); }
};

// Times from 10 to 30 min every 0.01 min; each trace is its peaks on a level baseline of 50 with a
// little deterministic ripple.
inline input::SampleTable make_sample(const std::string& name,
                                      const std::vector<std::pair<std::string, std::vector<GaussianPeak>>>& traces,
                                      const std::string& time_column = "RT (min)") {
    constexpr std::size_t n = 2001;
    input::SampleTable table(name, n);
    std::vector<double> time(n);
    for (std::size_t i = 0; i < n; ++i) {
        time[i] = 10.0 + 0.01 * static_cast<double>(i);
    }
    table.set_column(time_column, time);
    for (const auto& [trace, peaks] : traces) {
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) {
            y[i] = 50.0 + 0.3 * std::sin(0.7 * static_cast<double>(i));
            for (const auto& p : peaks) {
                y[i] += p.amp * std::exp(-0.5 * std::pow((time[i] - p.cen) / p.wid, 2));
            }
        }
        table.set_column(trace, std::move(y));
    }
    return table;
}

// Three traces of one group: "A" with three compounds, "B" and "C" with one each.
inline const std::vector<std::pair<std::string, std::vector<GaussianPeak>>>& three_traces() {
    static const std::vector<std::pair<std::string, std::vector<GaussianPeak>>> traces{
        {"A", {{1000, 15.0, 0.08}, {800, 20.0, 0.08}, {600, 25.0, 0.1}}},
        {"B", {{500, 18.0, 0.08}}},
        {"C", {{700, 22.0, 0.1}}},
    };
    return traces;
}

inline TraceCompoundMap three_trace_compounds() {
    return {{"A", std::vector<std::string>{"a1", "a2", "a3"}},
            {"B", std::string("b")},
            {"C", std::string("c")}};
}

inline GDGTAnalyzer make_analyzer(input::SampleTable table, std::vector<std::string> traces, TraceCompoundMap compounds,
                                  bool is_reference, GDGTAnalyzerOptions options = {},
                                  model::TimeWindow window = {10.0, 30.0}) {
    return GDGTAnalyzer(std::move(table), std::move(traces), window, std::move(compounds), 4000, "S1",
                        is_reference, 10, 9, 3, 0.01, 2.0, std::nullopt, std::move(options));
}

inline GDGTAnalyzer make_three_trace_analyzer(bool is_reference, GDGTAnalyzerOptions options = {}) {
    return make_analyzer(make_sample("S1", three_traces()), {"A", "B", "C"}, three_trace_compounds(),
                         is_reference, std::move(options));
}

// Runs the analyzer; `script` runs once its window is on screen and normally ends with Enter. A
// watchdog closes the window after 60 s, so a window that stops reacting fails the test (with
// Cancelled) instead of hanging it.
inline AnalyzerResult run_scripted(GDGTAnalyzer& analyzer, const std::function<void(GDGTAnalyzer&)>& script) {
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        if (!QTest::qWaitForWindowExposed(analyzer.fig()->window(), 5000)) {
            ADD_FAILURE() << "The analysis window was never shown.";
        }
        script(analyzer);
    });
    start.start(0);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (analyzer.fig() != nullptr) {
            ADD_FAILURE() << "The analysis window did not finish in time.";
            analyzer.fig()->close();
        }
    });
    watchdog.start(60000);
    return analyzer.run();
}

inline QPoint pixel_at(GDGTAnalyzer& analyzer, std::size_t subplot, double time, double y = -1.0) {
    const figure::Axes& axes = analyzer.fig()->axes(static_cast<int>(subplot));
    if (y < 0.0) {
        const auto [low, high] = axes.ylim();
        y = low + 0.3 * (high - low);
    }
    return axes.to_pixel(time, y).toPoint();
}

inline void click(GDGTAnalyzer& analyzer, std::size_t subplot, double time) {
    QTest::mouseClick(analyzer.fig()->canvas(), Qt::LeftButton, Qt::NoModifier, pixel_at(analyzer, subplot, time));
}

inline void press(GDGTAnalyzer& analyzer, Qt::Key key) {
    QTest::keyClick(analyzer.fig()->canvas(), key);
}

// A click delivered as the figure reports it, at an exact time.
inline figure::MouseEvent click_event(std::size_t subplot, double time) {
    return {.axes = static_cast<int>(subplot), .x = time, .y = 100.0, .button = figure::MouseButton::left};
}

}  // namespace elutra::analysis::testing
