#pragma once
// Helpers shared by the input tests.

#include "temp_folder.hpp"

namespace elutra::input::testing {

using elutra::testing::error_message;
using elutra::testing::TempFolder;

}  // namespace elutra::input::testing
