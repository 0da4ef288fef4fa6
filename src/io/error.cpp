/*
 * Formats any exception as one line, with the kind prefix only for Error and its subclasses.
 */
#include "io/error.hpp"

namespace elutra {

std::string describe_error(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        return std::string(known->kind()) + ": " + known->what();
    }
    return error.what();
}

}  // namespace elutra
