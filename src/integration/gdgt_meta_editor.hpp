#pragma once
// Lets the user edit the saved compound groups and gives back the set to integrate.

#include "model/gdgt_meta_set.hpp"

class QWidget;

namespace elutra::integration {

// Opens the compound metadata editor modally on the saved groups ("gdgt_meta.json",
// created from "gdgt_meta_default.json" when missing). Accepted: saves the edited
// groups and returns their enabled ones, "Standard" first. Closed: returns the saved
// groups as they were, not `initial`. Without any way to show a window (no
// application object and no display), prints a note and returns `initial` unchanged.
// Errors reading the files, or writing the saved file, go to the caller.
model::GdgtMetaSet edit_gdgt_meta_qt(const model::GdgtMetaSet& initial, QWidget* parent = nullptr);

}  // namespace elutra::integration
