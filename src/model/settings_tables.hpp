#pragma once
// The README's settings section: one Markdown table per workflow, made from the parameter tables.

#include <string>

namespace elutra::model {

std::string settings_tables_markdown();

}  // namespace elutra::model
