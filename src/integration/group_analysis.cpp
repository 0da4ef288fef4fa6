/*
 * Runs the default group analysis. It builds a GDGTAnalyzer from the request and the run-wide
 * settings, runs it until it returns, and repacks its result into the outcome the integration
 * driver reads.
 */
#include "integration/group_analysis.hpp"

#include <memory>

#include "analysis/window/gdgt_analyzer.hpp"

namespace elutra::integration {

GroupAnalysisOutcome analyze_in_window(const GroupAnalysisRequest& request) {
    const GroupAnalysisSettings& settings = request.settings;
    analysis::GDGTAnalyzer analyzer(request.table, request.traces, request.window_bounds, request.gdgt_dict,
                                    request.sample_name, request.is_reference, settings.parameters,
                                    {.run = settings.run,
                                     .reference_peaks = request.reference_peaks,
                                     .message_callback = settings.message_callback});
    analysis::AnalyzerResult result = analyzer.run();
    // The figure moves into a shared pointer so the save_figure closure can keep it alive after
    // the analyzer and this call are gone.
    auto figure = std::make_shared<figure::Figure>(std::move(result.fig));
    return {.peak_results = std::move(result.peak_results),
            .reference_peaks = std::move(result.reference_peaks),
            .t_pressed = result.t_pressed,
            .window_bounds = analyzer.window_bounds(),
            .save_figure = [figure](const std::filesystem::path& path) {
                figure->save_png(path);
                if (figure->exists()) {
                    figure->close();
                }
            }};
}

}  // namespace elutra::integration
