#include "integration/group_analysis.hpp"

#include <memory>

#include "analysis/window/gdgt_analyzer.hpp"

namespace elutra::integration {

GroupAnalysisOutcome analyze_in_window(const GroupAnalysisRequest& request) {
    const GroupAnalysisSettings& settings = request.settings;
    analysis::GDGTAnalyzer analyzer(
        request.table, request.traces, request.window_bounds, request.gdgt_dict, settings.gaus_iterations,
        request.sample_name, request.is_reference, settings.max_peaks, static_cast<std::size_t>(settings.sw),
        static_cast<std::size_t>(settings.sf), settings.pk_sns, settings.pk_pr, settings.max_PA,
        {.min_PA = settings.min_PA,
         .reference_peaks = request.reference_peaks,
         .cheers = settings.cheers,
         .debug = settings.debug,
         .time_column = settings.time_column,
         .schema_type = settings.schema_type,
         .use_asymmetric_peak_integration = settings.use_asymmetric_peak_integration,
         .enable_peak_deconvolution = settings.enable_peak_deconvolution,
         .clip_negative_amplitudes = settings.clip_negative_amplitudes,
         .message_callback = settings.message_callback});
    analysis::AnalyzerResult result = analyzer.run();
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
