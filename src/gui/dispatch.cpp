/*
 * Turns GUI state into calls to the converters and integration drivers. run_data_conversion checks
 * the input folder and picks the converter by data type. run_peak_integration refreshes and checks
 * the configuration, then sends FID to run_fid and HPLC or General to the HPLC driver with options
 * from driver_options. method_options reuses driver_options so a method records the same settings
 * the run used. The last two calls reach the compound memory at its default path.
 */
#include "gui/dispatch.hpp"

#include "conversion/hplc_to_csv.hpp"
#include "conversion/ic_ms_to_csv.hpp"
#include "fid/window/fid_integration.hpp"
#include "io/text.hpp"
#include "io/error.hpp"

namespace elutra::gui {

conversion::ConversionResult run_data_conversion(const std::string& input_folder,
                                                 const std::optional<std::string>& output_folder,
                                                 model::DataType data_type,
                                                 const model::ConversionParameters& parameters) {
    // Checked before any converter is called, so no converter receives a blank input folder.
    if (input_folder.empty()) {
        throw ValueError("Select the folder that contains the raw data to convert.");
    }
    // An output folder that is present but empty is treated like an absent one.
    const auto output = output_folder && !output_folder->empty() ? output_folder : std::nullopt;
    // Every data type other than ic_ms goes to the HPLC converter.
    if (data_type == model::DataType::ic_ms) {
        return conversion::ic_ms_to_csv(input_folder, output, parameters.keep_going);
    }
    return conversion::hplc_to_csv(input_folder, output, parameters.keep_going);
}

namespace {

// Empty text means "not set" for the driver's optional reference fields.
std::optional<std::string> unless_empty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

// The names trimmed, blank ones dropped.
CompoundList cleaned_names(const std::vector<std::string>& names) {
    CompoundList cleaned;
    for (const auto& name : names) {
        if (const auto trimmed = io::trim(name); !trimmed.empty()) {
            cleaned.emplace_back(trimmed);
        }
    }
    return cleaned;
}

void run_fid(const IntegrationConfiguration& config, const integration::ProgressCallback& progress) {
    fid::FidIntegrationOptions options;
    options.folder_path = config.input_folder;
    // The page shows one set of peak settings for every mode: an FID run takes those values (so its
    // prominence is the page's, 2.0 by default, not the command line's) and the FID fit mode and
    // selection method defaults.
    options.settings = model::FidParameters(config.parameters);
    fid::FidInteraction interaction;
    // The sample hook is set only when a progress callback was given. It captures that callback by
    // reference, which lives until run_fid returns, and forwards the sample number, count and
    // name.
    if (progress) {
        interaction.on_sample = [&progress](std::size_t number, std::size_t count, const std::string& sample) {
            progress({.sample_number = number, .sample_count = count, .sample_name = sample});
        };
    }
    fid::integration(options, interaction);
}

}  // namespace

integration::HplcIntegrationOptions driver_options(IntegrationConfiguration& config,
                                                   const MessageCallback& message_callback) {
    integration::HplcIntegrationOptions options;
    options.parameters = config.parameters;
    options.message_callback = message_callback;
    options.edit_metadata = false;
    if (config.mode == model::Mode::general) {
        options.schema_type = model::SchemaType::single_channel;
        options.time_column = config.general_time_header;
        // The driver gets the trimmed, non-blank compound names, so {" a ", ""} reaches it as
        // {"a"}.
        options.single_channel_compounds = cleaned_names(config.general_compounds);
        options.single_channel_signal_column = config.general_signal_header;
        // The window is passed as a pointer into config, as are the HPLC windows and groups below,
        // so config must outlive the returned options.
        options.single_channel_window = &config.general_window;
        options.normalize_by_standard = false;
        // Deconvolution takes precedence: asymmetric fitting stays on only when deconvolution is
        // off, the same rule the summary shows.
        options.parameters.use_asymmetric_peak_integration =
            !config.parameters.enable_peak_deconvolution && config.parameters.use_asymmetric_peak_integration;
        return options;
    }
    // HPLC runs keep the General-only switches at their defaults.
    const model::PeakParameters defaults;
    options.parameters.use_asymmetric_peak_integration = defaults.use_asymmetric_peak_integration;
    options.parameters.enable_peak_deconvolution = defaults.enable_peak_deconvolution;
    options.parameters.clip_negative_amplitudes = defaults.clip_negative_amplitudes;
    options.windows = std::ref(config.gdgt_meta_set.window);
    options.gdgt_meta_set = &config.gdgt_meta_set;
    options.schema_type = model::SchemaType::multi_channel;
    options.time_column = config.time_column;
    options.normalize_by_standard = config.normalize_by_standard;
    options.reference_trace = unless_empty(config.reference_trace);
    options.reference_compound = unless_empty(config.reference_compound);
    options.reference_window = config.reference_window;
    return options;
}

integration::FromResultsOptions method_options(IntegrationConfiguration& config) {
    const integration::HplcIntegrationOptions run = driver_options(config, {});
    // The parameters come from driver_options, so they include the General asymmetric rule and the
    // HPLC defaults; an empty message callback is enough because nothing runs here.
    integration::FromResultsOptions options{.parameters = run.parameters};
    if (config.mode == model::Mode::general) {
        options.general_window = config.general_window;
        options.signal_column = unless_empty(config.general_signal_header);
        return options;
    }
    options.groups = config.gdgt_meta_set;
    // Normalization is recorded only when it is on and a reference trace is named; otherwise the
    // method has none.
    if (config.normalize_by_standard && !config.reference_trace.empty()) {
        options.normalization = model::MethodNormalization{config.reference_trace, config.reference_window};
    }
    return options;
}

std::optional<integration::HplcIntegrationResult> run_peak_integration(IntegrationConfiguration& config,
                                                                       const RunCallbacks& callbacks) {
    // Refreshed first, as the summary is, so the run starts from the same values the summary
    // showed.
    refresh_integration_config(config);
    if (config.input_folder.empty()) {
        throw ValueError("Select an input folder for peak integration.");
    }
    if (config.mode == model::Mode::fid) {
        run_fid(config, callbacks.progress);
        return std::nullopt;
    }
    if (config.mode == model::Mode::general) {
        const CompoundList cleaned = cleaned_names(config.general_compounds);
        if (cleaned.empty()) {
            throw ValueError("General mode requires at least one compound name.");
        }
        // Remembered before the run, so a failed or cancelled run still offers the list.
        remember_compound_history(cleaned);
    }
    integration::HplcIntegrationOptions options = driver_options(config, callbacks.message);
    // Progress is attached here because driver_options sets only the message callback.
    options.progress_callback = callbacks.progress;
    return integration::hplc_integration(config.input_folder, std::move(options));
}

// Both use the default memory path in the user's home folder.
std::vector<CompoundList> available_compound_histories() { return list_compound_histories(); }

void remove_compound_history(const CompoundList& compounds) { delete_compound_history(compounds); }

}  // namespace elutra::gui
