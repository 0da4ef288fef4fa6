#pragma once
// Blanks around names, labels and typed answers never count.

#include "io/text.hpp"

namespace elutra::integration {

using io::trim;

}  // namespace elutra::integration
