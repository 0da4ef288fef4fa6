/*
 * Draws and saves the result figure of an automatically integrated sample. integrate_sample
 * supplies the window data. sample_figure plots the corrected signal in black, fills each fitted
 * peak in red with its label above the curve's highest point, and frames the view around the
 * metadata's retention times. run_peak_integrator saves that figure as "{key}.png" at 300 dpi and
 * then closes it.
 */
#include "fid/window/sample_figure.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "numeric/statistics.hpp"

namespace elutra::fid {

namespace {

constexpr double figure_dpi = 300.0;

void draw_peak(figure::Axes& axes, const Curve& curve, const std::string& label) {
    axes.fill_between(curve.x, curve.y, {.color = Qt::red, .alpha = 0.5});
    // Index of the curve's highest point; the label sits at 1.05 times that height.
    const auto top = static_cast<std::size_t>(std::max_element(curve.y.begin(), curve.y.end()) - curve.y.begin());
    figure::TextOptions options;
    options.ha = figure::HAlign::center;
    options.va = figure::VAlign::bottom;
    options.font_size = 8.0;
    options.box = figure::TextBoxStyle{.alpha = 0.0};
    axes.text(curve.x[top], 1.05 * curve.y[top], label, options);
}

void set_view(figure::Axes& axes, std::span<const double> times, const SampleIntegration& window,
              const IntegrationMetadata& meta) {
    const double m = numeric::mean(times);
    // The margin is 10% of the mean retention time: times 6, 10 and 14 give a mean of 10 and the
    // view 5 to 15.
    const double left = *std::min_element(times.begin(), times.end()) - 0.1 * m;
    const double right = *std::max_element(times.begin(), times.end()) + 0.1 * m;
    double top = 0.0;
    for (std::size_t i = 0; i < window.x.size(); ++i) {
        // y is fitted to the smoothed signal, not the plotted corrected one; if nothing in view is
        // above zero, the y limits are left as they were.
        if (window.x[i] >= left && window.x[i] <= right) top = std::max(top, window.smoothed[i]);
    }
    axes.set_xlim(left, right);
    if (top > 0.0) axes.set_ylim(0.0, 1.1 * top);
    axes.set_ylabel(*meta.signal_column);
    axes.set_xlabel(*meta.time_column);
}

}  // namespace

figure::Figure sample_figure(const SampleIntegration& window, const IntegrationMetadata& meta) {
    figure::Figure fig;
    figure::Axes& axes = fig.axes(0);
    axes.plot(window.x, window.corrected, {.color = Qt::black, .width = 1.0, .z_order = 2.0});
    for (const auto& [label, curve] : window.fitted) draw_peak(axes, curve, label);
    set_view(axes, meta.retention_times, window, meta);
    return fig;
}

RunData& run_peak_integrator(RunData& data_dict, const std::string& key, const model::FidParameters& settings,
                             const std::filesystem::path& figures_path, std::ostream& out) {
    const SampleIntegration window = integrate_sample(data_dict, key, settings, out);
    figure::Figure fig = sample_figure(window, *data_dict.integration_metadata);
    // Saved under figures_path with the sample key as the file name.
    fig.save_png(figures_path / (key + ".png"), figure_dpi);
    fig.close();
    return data_dict;
}

}  // namespace elutra::fid
