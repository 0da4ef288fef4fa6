#include "integration/batch_analysis.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "input/time_normalization.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace {

bool only_markers(const analysis::PeakRecord& record) {
    return std::all_of(record.model_type.begin(), record.model_type.end(),
                       [](const std::string& model) { return model == analysis::absent_label; });
}

// Splits the window's results into the compounds that got a peak and those only marked absent.
void sort_out_not_found(const analysis::PeakResults& all, GroupAudit& audit) {
    for (const auto& [compound, record] : all) {
        if (only_markers(record)) {
            audit.not_found.push_back(compound);
        } else {
            audit.peak_results.record(compound) = record;
        }
    }
}

// Minutes the sample's picks lie from the stored times on its own time axis: how far its reference
// peak lies from where the picks were made, less what its alignment ("rt_corr") already moved.
double pick_offset(const input::SampleTable& table, const PickAlignment& alignment, const std::string& time_column) {
    const double infinity = std::numeric_limits<double>::infinity();
    const model::TimeWindow window =
        alignment.reference_window.value_or(model::TimeWindow{io::Number(-infinity), io::Number(infinity)});
    const std::optional<double> own =
        input::discrete_time_shift(table, window.start, window.end, time_column, alignment.reference_trace);
    if (!own || !table.has_column("rt_corr") || table.row_count() == 0) return 0.0;  // nothing to move by
    const double aligned_by = table.column("rt_corr")[0] - table.column(time_column)[0];
    return *own - alignment.reference_time + aligned_by;
}

analysis::PeakResults moved(const analysis::PeakResults& peaks, double offset) {
    analysis::PeakResults result;
    for (const auto& [compound, record] : peaks) {
        analysis::PeakRecord& copy = result.record(compound);
        copy = record;
        for (double& rt : copy.retention_time) rt += offset;
    }
    return result;
}

// What a worker works out for one group ahead of its turn.
struct PreparedGroup {
    std::optional<analysis::AnalyzerCore> core;  // absent: conditioning failed, and the window says why
    std::vector<analysis::PeakPick> picks;
    analysis::PeakResults reference_peaks;  // the stored picks moved with the sample
};

PreparedGroup prepare_group(const StoredPicks& picks, const GroupAnalysisRequest& request,
                            const model::PeakParameters& parameters) {
    const GroupAnalysisSettings& settings = request.settings;
    const bool aligned = picks.alignment && settings.run.schema_type == model::SchemaType::multi_channel;
    const double offset = aligned ? pick_offset(request.table, *picks.alignment, settings.run.time_column) : 0.0;
    PreparedGroup prepared{.reference_peaks = moved(picks.reference_peaks, offset)};
    analysis::AnalyzerCore core(request.traces, request.gdgt_dict, parameters, settings.run);
    try {
        for (std::size_t i = 0; i < request.traces.size(); ++i) core.condition_trace(i, request.table);
        prepared.picks = core.auto_picks(prepared.reference_peaks, picks.tolerances);
        prepared.core = std::move(core);
    } catch (const std::exception&) {
        // Left to the window, which meets the same error when it draws the traces, and reports it.
    }
    return prepared;
}

// The group's turn, on the GUI thread: the window draws the prepared traces and picks, and Enter
// finishes it as a person would.
GroupAnalysisOutcome finish_group(const std::shared_ptr<PreparedGroup>& prepared, const GroupAnalysisRequest& request,
                                  const model::PeakParameters& parameters, const StoredPicks& picks,
                                  const GroupAuditSink& audit, BatchFigures& figures) {
    const GroupAnalysisSettings& settings = request.settings;
    // Without a prepared core the window conditions the traces as it draws them, and reports the error.
    analysis::AnalyzerCore core = prepared->core ? std::move(*prepared->core)
                                                 : analysis::AnalyzerCore(request.traces, request.gdgt_dict,
                                                                          parameters, settings.run);
    auto analyzer = std::make_shared<analysis::GDGTAnalyzer>(request.table, std::move(core), request.window_bounds,
                                                             request.sample_name, /*is_reference=*/false,
                                                             prepared->reference_peaks, settings.message_callback);
    GroupAudit group{.sample_name = request.sample_name, .traces = request.traces};
    try {
        analyzer->plot_data();
        analyzer->draw_picks(prepared->picks);
        analyzer->on_key({.key = "enter"});
        if (!analyzer->finished()) {
            const figure::Text* status = analyzer->status_text();
            group.failure = status != nullptr ? status->text() : "The picks could not be finished.";
        }
    } catch (const std::exception& error) {
        group.failure = describe_error(error);
    }
    if (group.failure.empty()) sort_out_not_found(analyzer->peak_results(), group);
    GroupAnalysisOutcome outcome{.peak_results = group.peak_results,
                                 .reference_peaks = picks.reference_peaks,
                                 .t_pressed = false,
                                 .window_bounds = analyzer->window_bounds(),
                                 .save_figure = [analyzer, &figures](const std::filesystem::path& path) {
                                     figure::Figure* figure = analyzer->fig();
                                     if (figure == nullptr) return;  // the analysis failed before drawing
                                     // A failed sample keeps the window as it stood, to show how far it got.
                                     if (analyzer->finished()) analyzer->prepare_saved_figure();
                                     QImage image = figures.spare_image();
                                     figure->render(image);
                                     figures.submit(std::move(image), path);
                                     if (figure->exists()) figure->close();
                                 }};
    audit(std::move(group));
    return outcome;
}

}  // namespace

GroupPreparation unattended_analysis(StoredPicks picks, GroupAuditSink audit, BatchFigures& figures) {
    auto shared = std::make_shared<const StoredPicks>(std::move(picks));
    return [shared, audit = std::move(audit), &figures](const GroupAnalysisRequest& request) -> GroupAnalysis {
        model::PeakParameters parameters = request.settings.parameters;
        parameters.cheers = false;  // nobody listens to a batch run
        auto prepared = std::make_shared<PreparedGroup>(prepare_group(*shared, request, parameters));
        return [shared, audit, &figures, prepared, parameters](const GroupAnalysisRequest& turn) {
            return finish_group(prepared, turn, parameters, *shared, audit, figures);
        };
    };
}

}  // namespace elutra::integration
