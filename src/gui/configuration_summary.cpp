/*
 * Builds the multi-line text shown for a configuration: a common head with the mode, folder,
 * schema and every peak parameter that has a summary label, then a part that depends on the mode.
 * General mode lists its headers, compounds and switches, HPLC mode its normalization and its
 * compound groups through summarize_gdgt_meta, and FID mode only a short note.
 * build_general_summary describes the one group a General run would integrate.
 */
#include "gui/configuration_summary.hpp"

#include <algorithm>
#include <sstream>

#include "input/data_schema.hpp"
#include "io/number_text.hpp"
#include "io/text.hpp"

namespace elutra::gui {
namespace {

// Puts the separator between parts and never before the first; {"a", "b"} with ", " gives "a, b",
// and no parts give an empty text.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : separator) + parts[i];
    }
    return text;
}

std::string or_not_set(const std::string& value) { return value.empty() ? "Not set" : value; }
const char* on_off(bool on) { return on ? "On" : "Off"; }

std::string minutes_window_text(const model::TimeWindow& window) {
    return "[" + io::format_number(window.start) + ", " + io::format_number(window.end) + " min]";
}

// The asymmetric-fitting line reads On only when deconvolution is off, and time normalization
// always reads Disabled, matching the settings driver_options gives a General run.
void describe_general(std::ostringstream& out, const IntegrationConfiguration& config) {
    out << "Time header: " << or_not_set(config.general_time_header) << '\n'
        << "Signal header: " << or_not_set(config.general_signal_header) << '\n'
        << "Compound names: " << or_not_set(joined(config.general_compounds, ", ")) << '\n'
        << "Asymmetric peak fitting: "
        << on_off(!config.parameters.enable_peak_deconvolution && config.parameters.use_asymmetric_peak_integration)
        << '\n'
        << "Peak deconvolution: " << on_off(config.parameters.enable_peak_deconvolution) << '\n'
        << "Clip negatives to zero: " << on_off(config.parameters.clip_negative_amplitudes) << '\n'
        << "Time normalization: Disabled";
}

}  // namespace

std::string summarize_gdgt_meta(const model::GdgtMetaSet& set) {
    std::vector<std::string> lines;
    for (std::size_t group = 0; group < set.size(); ++group) {
        lines.push_back(set.group_name(group) + " " + minutes_window_text(set.window[group]));
        std::vector<std::string> traces;
        // A group's traces share one line; trace "A" with compounds a and b and trace "B" with c
        // give "  A: a, b | B: c".
        for (const auto& [trace, compounds] : set.GDGT_dict[group]) {
            traces.push_back(trace + ": " + joined(model::compound_names(compounds), ", "));
        }
        lines.push_back("  " + joined(traces, " | "));
    }
    return joined(lines, "\n");
}

std::string summarize_integration_configuration(IntegrationConfiguration& config) {
    // Refreshed the same way run_peak_integration refreshes before a run, so the summary shows the
    // values that run would use.
    refresh_integration_config(config);
    std::ostringstream out;
    out << "Mode: " << model::to_text(config.mode) << '\n'
        << "Input folder: " << or_not_set(config.input_folder) << '\n'
        << "Schema: " << model::to_text(config.schema_type) << '\n';
    for (const auto& parameter : model::peak_parameter_table()) {
        // Parameters without a summary label are left out.
        if (!parameter.shown.summary.empty()) {
            out << parameter.shown.summary << ": " << model::value_text(config.parameters, parameter) << '\n';
        }
    }
    switch (config.mode) {
        case model::Mode::general:
            describe_general(out, config);
            break;
        case model::Mode::hplc:
            out << "Time normalization: " << on_off(config.normalize_by_standard) << "\n\n"
                << "Configured channels and compounds:\n"
                << summarize_gdgt_meta(config.gdgt_meta_set);
            break;
        case model::Mode::fid:
            out << "FID uses the existing FID integration module.\n"
                << "Select the folder containing the exported .txt chromatograms.";
            break;
    }
    return out.str();
}

std::string build_general_summary(const IntegrationConfiguration& config) {
    // An unset signal header is shown under the placeholder trace name "signal".
    const std::string signal = config.general_signal_header.empty() ? "signal" : config.general_signal_header;
    // Blank or whitespace-only names do not count, so {"  "} still takes the Not set branch.
    const bool named = std::any_of(config.general_compounds.begin(), config.general_compounds.end(),
                                   [](const std::string& name) { return !io::trim(name).empty(); });
    if (!named) {
        // Save asks for a compound name, so the summary names none either.
        return "Compounds " + minutes_window_text(config.general_window) + "\n  " + signal +
               ": Not set (give at least one compound name)";
    }
    return summarize_gdgt_meta(input::build_single_channel_meta(signal, config.general_compounds, config.general_window));
}

}  // namespace elutra::gui
