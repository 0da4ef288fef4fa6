#pragma once
// Helpers of the FID workflow tests: a three-peak chromatogram written as a text export, and a
// watchdog that closes every window so that a test whose window does not react fails instead of
// hanging.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "figure/figure.hpp"
#include "synthetic_chromatogram.hpp"

namespace elutra::fid::testing {

struct SimplePeak {
    std::string label;
    double cen = 0.0;
    double amp = 0.0;
    double sigma = 0.02;
};

// C20, C22 and C24 at 2, 3 and 4 minutes.
inline std::vector<SimplePeak> three_peaks() {
    return {{"C20", 2.0, 40.0}, {"C22", 3.0, 60.0}, {"C24", 4.0, 30.0}};
}

struct Trace {
    std::vector<double> time;
    std::vector<double> signal;
};

// 0 .. 6 min every 0.005 min: a sloping baseline, the peaks (scaled) and a little noise.
inline Trace three_peak_trace(std::uint64_t seed, double scale = 1.0) {
    Trace trace;
    Noise noise(seed);
    for (int i = 0; i <= 1200; ++i) {
        const double t = i * 0.005;
        double y = 2.0 + 0.1 * t + noise.next(0.02);
        for (const SimplePeak& p : three_peaks()) {
            y += scale * p.amp * std::exp(-std::pow(t - p.cen, 2) / (2 * p.sigma * p.sigma));
        }
        trace.time.push_back(t);
        trace.signal.push_back(y);
    }
    return trace;
}

// A GC-FID text export: a metadata block, the marker line, the header and the data rows.
inline void write_export(const std::filesystem::path& file, const Trace& trace) {
    std::ofstream out(file, std::ios::binary);
    out << "Sample Information:\nSample Name\t" << file.stem().string() << "\nOperator\tJ\xc3\xb6rg\n"
        << "Chromatogram Data:\nTime (min)\tValue (pA)\n";
    char line[64];
    for (std::size_t i = 0; i < trace.time.size(); ++i) {
        std::snprintf(line, sizeof line, "%.3f\t%.4f\n", trace.time[i], trace.signal[i]);
        out << line;
    }
}

// Closes every top-level window after the given time; the object stops the timer when it goes.
class WindowWatchdog {
public:
    explicit WindowWatchdog(int milliseconds = 60000) {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            fired = true;
            for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
        });
        _timer.start(milliseconds);
    }
    bool fired = false;

private:
    QTimer _timer;
};

// A window's key help is one line inside the canvas, clear of the plot and of every given button.
inline void expect_help_line_clear(figure::Figure& fig, const figure::Text& help,
                                   std::initializer_list<const QWidget*> buttons) {
    const QRectF line = help.pixel_rect();
    EXPECT_LT(line.height(), 25.0) << "one line";
    EXPECT_TRUE(QRectF(fig.canvas()->rect()).contains(line))
        << line.left() << " + " << line.width() << " in " << fig.canvas()->width();
    const figure::Axes& axes = fig.axes(0);
    const auto [left, right] = axes.xlim();
    const auto [bottom, top] = axes.ylim();
    EXPECT_FALSE(line.intersects(QRectF(axes.to_pixel(left, top), axes.to_pixel(right, bottom))));
    for (const QWidget* button : buttons) {
        EXPECT_FALSE(line.intersects(QRectF(button->geometry()))) << button->objectName().toStdString();
    }
}

}  // namespace elutra::fid::testing
