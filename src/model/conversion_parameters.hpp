#pragma once
// The parameter set of a raw-data conversion, documented in conversion_parameter_table(); the
// command line and the Data Conversion page make their controls from it.

#include <span>

#include "model/parameter_table.hpp"

namespace elutra::model {

struct ConversionParameters {
    bool keep_going = false;  // list the failures at the end instead of stopping at the first
};

std::span<const Parameter<ConversionParameters>> conversion_parameter_table();

}  // namespace elutra::model
