#pragma once
// Hands a configuration to the right converter or integration driver, and passes
// the remembered compound lists through to the pages and the dialog.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/compound_memory.hpp"

namespace elutra::gui {

std::vector<CompoundList> available_compound_histories();
void remove_compound_history(const CompoundList& compounds);

}  // namespace elutra::gui
