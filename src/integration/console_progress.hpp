#pragma once
// A progress bar on the console, redrawn in place as a batch saves its samples:
//
//   [##########..........]  50/100 samples  21.4/s  2 s left
//
// Samples count once saved, and they are saved in folder order however the workers finish them, so
// the bar never runs backwards.

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>

namespace elutra::integration {

// The bar's text for `done` of `total` samples after `seconds`; no rate before the first sample.
std::string progress_line(std::size_t done, std::size_t total, double seconds);

class ConsoleProgress {
public:
    explicit ConsoleProgress(std::ostream& out) : _out(out) {}
    // Redraws the bar; the last sample ends its line.
    void update(std::size_t done, std::size_t total);

private:
    std::ostream& _out;
    std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
};

}  // namespace elutra::integration
