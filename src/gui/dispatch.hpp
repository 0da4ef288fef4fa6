#pragma once
// Hands a configuration to the right converter or integration driver, and passes
// the remembered compound lists through to the pages and the dialog.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/conversion_result.hpp"
#include "gui/compound_memory.hpp"
#include "gui/integration_configuration.hpp"
#include "integration/hplc_integration.hpp"
#include "integration/method_from_results.hpp"
#include "model/closed_sets.hpp"
#include "model/conversion_parameters.hpp"

namespace elutra::gui {

// DataType::ic_ms converts IC-MS text exports, DataType::hplc Agilent .D directories. An empty
// output folder lets the converter choose its default location. With parameters.keep_going the
// failures are listed in the result instead of ending the conversion.
conversion::ConversionResult run_data_conversion(const std::string& input_folder,
                                                 const std::optional<std::string>& output_folder = std::nullopt,
                                                 model::DataType data_type = model::DataType::hplc,
                                                 const model::ConversionParameters& parameters = {});

using MessageCallback = std::function<void(const std::string&)>;

// What a run tells its caller while it goes: the analysis windows' messages, and
// where it stands before each sample (and group) opens; the progress hook may throw
// elutra::Cancelled to stop the run there.
struct RunCallbacks {
    MessageCallback message;
    integration::ProgressCallback progress;
};

// Runs the configuration's mode: the FID driver (which returns nothing) or the
// HPLC/General driver. The configuration keeps its windows: a window moved in an
// analysis serves that sample only.
std::optional<integration::HplcIntegrationResult> run_peak_integration(IntegrationConfiguration& config,
                                                                       const RunCallbacks& callbacks = {});

// The driver settings of an HPLC or General run of config.
integration::HplcIntegrationOptions driver_options(IntegrationConfiguration& config,
                                                   const MessageCallback& message_callback);

// What a method made from this configuration's finished run takes from the configuration: the
// settings the run used (as driver_options() gives them), its alignment, groups and General window.
integration::FromResultsOptions method_options(IntegrationConfiguration& config);

std::vector<CompoundList> available_compound_histories();
void remove_compound_history(const CompoundList& compounds);

}  // namespace elutra::gui
