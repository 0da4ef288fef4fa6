#pragma once
// Every setting of a peak-integration run, and the refresh that fills the settings
// derived from the input folder.

#include <optional>
#include <string>
#include <vector>

#include "integration/gdgt_meta_set.hpp"

namespace elutra::gui {

// The saved compound groups; the full preset set when no file is saved. A saved
// file that cannot be read also falls back to the presets, with the reason on
// standard error, so the desktop still starts.
integration::GdgtMetaSet load_saved_gdgt_meta();

// A plain value: copies are deep, the compound set included.
struct IntegrationConfiguration {
    std::string mode = "HPLC";  // "HPLC", "FID" or "General"
    std::string input_folder;
    std::string schema_type = "multi_channel";
    std::string time_column = "RT (min)";
    std::vector<std::string> signal_columns;
    std::string general_time_header;
    std::string general_signal_header;
    integration::GdgtMetaSet gdgt_meta_set = load_saved_gdgt_meta();
    std::vector<std::string> general_compounds;
    integration::Window general_window{0.0, 60.0};
    int peak_neighborhood_n = 10;
    int smoothing_window = 9;
    int smoothing_factor = 3;
    int gaus_iterations = 4000;
    std::optional<double> minimum_peak_amplitude;  // absent: the analysis engine's automatic threshold
    std::optional<double> maximum_peak_amplitude;  // absent: no upper limit
    double peak_boundary_derivative_sensitivity = 0.01;
    double peak_prominence = 2.0;
    bool cheers = false;
    bool debug = false;
    bool normalize_by_standard = true;
    std::string reference_trace;
    std::string reference_compound;
    integration::Window reference_window{10.0, 30.0};
    bool use_asymmetric_peak_integration = false;
    bool enable_peak_deconvolution = true;
    bool clip_negative_amplitudes = true;
    // The mode and folder the derived fields (headers, reference trace, compound and
    // window) were last taken from; a change of either derives them afresh.
    std::string derived_mode;
    std::string derived_folder;
};

// Fills the layout fields from the folder, and in General and HPLC mode the
// reference and header fields that are still empty or at their defaults. After a
// change of mode or folder those fields are first put back to their defaults, so
// nothing derived for one mode or folder steers a run of another.
IntegrationConfiguration& refresh_integration_config(IntegrationConfiguration& config);

// Whether a window still holds the given bounds (compared as numbers).
bool window_equals(const integration::Window& window, double start, double end);

}  // namespace elutra::gui
