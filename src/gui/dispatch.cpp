#include "gui/dispatch.hpp"

namespace elutra::gui {

std::vector<CompoundList> available_compound_histories() { return list_compound_histories(); }

void remove_compound_history(const CompoundList& compounds) { delete_compound_history(compounds); }

}  // namespace elutra::gui
