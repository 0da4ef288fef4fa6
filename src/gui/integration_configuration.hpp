#pragma once
// Every setting of a peak-integration run, and the refresh that fills the settings
// derived from the input folder.

#include <optional>
#include <string>
#include <vector>

#include "model/closed_sets.hpp"
#include "model/gdgt_meta_set.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::gui {

// The saved compound groups; the full preset set when no file is saved. A saved
// file that cannot be read also falls back to the presets, with the reason on
// standard error, so the desktop still starts.
model::GdgtMetaSet load_saved_gdgt_meta();

// A plain value: copies are deep, the compound set included.
struct IntegrationConfiguration {
    model::Mode mode = model::Mode::hplc;
    std::string input_folder;
    model::SchemaType schema_type = model::SchemaType::multi_channel;
    std::string time_column = "RT (min)";
    std::vector<std::string> signal_columns;
    std::string general_time_header;
    std::string general_signal_header;
    model::GdgtMetaSet gdgt_meta_set = load_saved_gdgt_meta();
    std::vector<std::string> general_compounds;
    model::TimeWindow general_window{0.0, 60.0};
    // The peak engine's settings, the General-only switches among them.
    model::PeakParameters parameters;
    bool normalize_by_standard = true;
    std::string reference_trace;
    std::string reference_compound;
    model::TimeWindow reference_window{10.0, 30.0};
    // The mode and folder the derived fields (headers, reference trace, compound and
    // window) were last taken from; a change of either derives them afresh.
    model::Mode derived_mode = model::Mode::hplc;
    std::string derived_folder;
};

// Fills the layout fields from the folder, and in General and HPLC mode the
// reference and header fields that are still empty or at their defaults. After a
// change of mode or folder those fields are first put back to their defaults, so
// nothing derived for one mode or folder steers a run of another.
IntegrationConfiguration& refresh_integration_config(IntegrationConfiguration& config);

}  // namespace elutra::gui
