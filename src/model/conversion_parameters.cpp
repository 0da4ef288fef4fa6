/*
 * Holds the single-row table behind ConversionParameters: keep_going as a 0 to 1 switch with its
 * help text and command-line option, handed out as a span.
 */
#include "model/conversion_parameters.hpp"

#include <array>

namespace elutra::model {
namespace {

using C = ConversionParameters;

const std::array<Parameter<C>, 1> table{{
    {"keep_going", &C::keep_going, 0, 1, "",
     "Convert everything that can be converted, list the failures at the end and exit with 1",
     {"--keep-going", "Keep going when a folder or file fails (list the failures at the end)"}},
}};

}  // namespace

std::span<const Parameter<ConversionParameters>> conversion_parameter_table() { return table; }

}  // namespace elutra::model
