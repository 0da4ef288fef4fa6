/*
 * Derives the folder-dependent parts of an IntegrationConfiguration and keeps them in step with
 * its mode and input folder. refresh_integration_config records which mode and folder the derived
 * fields came from, and resets those fields when either changes. It then detects the data schema
 * and fills whichever General or HPLC reference fields are still empty, through refresh_general or
 * refresh_hplc. load_saved_gdgt_meta supplies the compound groups a new configuration starts with.
 */
#include "gui/integration_configuration.hpp"

#include <iostream>

#include "gui/general_headers.hpp"
#include "input/data_schema.hpp"
#include "integration/gdgt_meta_file.hpp"
#include "io/error.hpp"

namespace elutra::gui {

model::GdgtMetaSet load_saved_gdgt_meta() {
    try {
        return integration::json_to_gdgt_meta(integration::load_gdgt_meta_json());
    } catch (const FileNotFound&) {
        return model::get_gdgt("4");
    } catch (const Error& error) {
        std::cerr << error.what() << "\nUsing the built-in compound groups instead.\n";
        return model::get_gdgt("4");
    }
}

namespace {

// The reference window of a new configuration: still at it means "not chosen yet".
constexpr model::TimeWindow unset_reference_window{10.0, 30.0};

// Only empty fields are filled, so headers and references the user set or loaded survive a
// refresh. The headers are filled before the reference trace so that the trace copies the final
// signal header, whether detected or chosen. A reference window at exactly 10 to 30 counts as
// unset and takes general_window.
void refresh_general(IntegrationConfiguration& config) {
    const auto [time_header, signal_header] = detect_general_headers(config.input_folder);
    if (config.general_time_header.empty()) {
        config.general_time_header = time_header;
    }
    if (config.general_signal_header.empty()) {
        config.general_signal_header = signal_header;
    }
    if (config.reference_trace.empty()) {
        config.reference_trace = config.general_signal_header;
    }
    if (config.reference_compound.empty() && !config.general_compounds.empty()) {
        config.reference_compound = config.general_compounds.front();
    }
    if (config.reference_window == unset_reference_window) {
        config.reference_window = config.general_window;
    }
}

// An empty compound set stops the refresh with an error the dialog can show. The reference trace
// defaults to the first trace of the first group.
void refresh_hplc(IntegrationConfiguration& config) {
    const auto& set = config.gdgt_meta_set;
    if (set.size() == 0) {
        throw ValueError("No compound groups are configured. Add a group in the compound editor.");
    }
    if (config.reference_trace.empty() && !set.Trace.empty() && !set.Trace.front().empty()) {
        config.reference_trace = set.Trace.front().front();
    }
    if (config.reference_compound.empty()) {
        // The reference compound is the first name listed under the reference trace in the first
        // group. It stays empty if no trace matches or that trace lists no names.
        for (const auto& [trace, compounds] : set.GDGT_dict.front()) {
            if (trace == config.reference_trace) {
                const auto names = model::compound_names(compounds);
                config.reference_compound = names.empty() ? std::string{} : names.front();
                break;
            }
        }
    }
    if (config.reference_window == unset_reference_window && !set.window.empty()) {
        config.reference_window = set.window.front();
    }
}

// The fields the refresh derives, back at the defaults of a new configuration.
void forget_derived(IntegrationConfiguration& config) {
    config.general_time_header.clear();
    config.general_signal_header.clear();
    config.reference_trace.clear();
    config.reference_compound.clear();
    config.reference_window = unset_reference_window;
    // Recording the new mode and folder here means the next refresh with the same pair keeps what
    // is derived now instead of clearing it again.
    config.derived_mode = config.mode;
    config.derived_folder = config.input_folder;
}

}  // namespace

IntegrationConfiguration& refresh_integration_config(IntegrationConfiguration& config) {
    // With no folder there is nothing to detect, so the configuration is returned unchanged.
    if (config.input_folder.empty()) {
        return config;
    }
    if (config.derived_folder.empty()) {
        // Nothing derived yet: what the fields hold was set on purpose.
        config.derived_mode = config.mode;
        config.derived_folder = config.input_folder;
    } else if (config.derived_mode != config.mode || config.derived_folder != config.input_folder) {
        forget_derived(config);
    }
    // In FID mode only the schema type is set. The folder is not scanned and no reference fields
    // are derived.
    if (config.mode == model::Mode::fid) {
        config.schema_type = model::SchemaType::fid_text;
        return config;
    }
    // Schema detection errors propagate to the caller. By then the derived fields may already have
    // been cleared, and the recorded mode and folder updated.
    const input::DataSchema schema = input::detect_data_schema(config.input_folder);
    config.schema_type = schema.schema_type;
    config.time_column = schema.time_column;
    config.signal_columns = schema.signal_columns;
    if (config.mode == model::Mode::general) {
        refresh_general(config);
    } else {
        refresh_hplc(config);
    }
    return config;
}

}  // namespace elutra::gui
