#pragma once
// Plain-text summaries of a configuration for the page and the dialog.

#include <string>

#include "gui/integration_configuration.hpp"

namespace elutra::gui {

// Two lines per group: "{group} [{start}, {end} min]" and the traces with their compounds.
std::string summarize_gdgt_meta(const model::GdgtMetaSet& set);
// Refreshes config first (so it changes it), then describes it.
std::string summarize_integration_configuration(IntegrationConfiguration& config);
// The single-channel compound group of a General configuration.
std::string build_general_summary(const IntegrationConfiguration& config);

}  // namespace elutra::gui
