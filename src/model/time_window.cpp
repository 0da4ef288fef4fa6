/*
 * Prints a time window as its two bounds in brackets.
 */
#include "model/time_window.hpp"

namespace elutra::model {

std::string window_text(const TimeWindow& window) {
    return "[" + io::format_number(window.start) + ", " + io::format_number(window.end) + "]";
}

}  // namespace elutra::model
