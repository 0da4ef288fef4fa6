#pragma once
// A retention-time window [start, end] in the time unit of the sample files (minutes for the
// presets). Each bound remembers whether it was written as an integer, so a window read from a
// file prints back as it was written ("[10, 30]" stays, "[20.0, 55.0]" stays).

#include <string>

#include "io/number.hpp"

namespace elutra::model {

struct TimeWindow {
    io::Number start;
    io::Number end;

    // Equal when both bounds hold the same values, however they are written.
    friend bool operator==(const TimeWindow& a, const TimeWindow& b) {
        return a.start.value == b.start.value && a.end.value == b.end.value;
    }
};

// "[10, 30]", "[20.0, 55.0]": the bracketed list the console and the messages print.
std::string window_text(const TimeWindow& window);

}  // namespace elutra::model
