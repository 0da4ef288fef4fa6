#pragma once
// Makes sure the Savitzky–Golay window is larger than its polynomial order,
// asking on the console for new values until it is.

#include <iostream>

namespace elutra::integration {

struct SmoothingSettings {
    long sw = 0;  // smoothing window
    long sf = 0;  // smoothing factor (polynomial order)
};

// Prompts only while smoothing_window <= smoothing_factor; always prints the validated
// values. EndOfInput when the input ends while a prompt waits.
SmoothingSettings smoothing_check(long smoothing_window, long smoothing_factor, std::istream& in = std::cin,
                                  std::ostream& out = std::cout);

}  // namespace elutra::integration
