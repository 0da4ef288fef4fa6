/*
 * Builds the progress text from counts and elapsed seconds, and ConsoleProgress redraws it over
 * one console line, timing from its own construction.
 */
#include "integration/console_progress.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include <fmt/format.h>

namespace elutra::integration {
namespace {

constexpr std::size_t bar_width = 20;

}  // namespace

std::string progress_line(std::size_t done, std::size_t total, double seconds) {
    // An empty batch shows a full bar, and a done count above total is capped for the bar only.
    // Example: 3 of 10 after 1.5 s fills 20*3/10 = 6 cells and pads the 3 to the width of "10". It
    // then adds "2.0/s  4 s left", since ceil(7 / 2.0) = 4.
    const std::size_t filled = total == 0 ? bar_width : bar_width * std::min(done, total) / total;
    std::string line = fmt::format("[{}{}] {:>{}}/{} samples", std::string(filled, '#'),
                                   std::string(bar_width - filled, '.'), done, fmt::formatted_size("{}", total), total);
    if (done > 0 && seconds > 0.0) {
        const double rate = static_cast<double>(done) / seconds;
        line += fmt::format("  {:.1f}/s", rate);
        if (done < total) line += fmt::format("  {:.0f} s left", std::ceil(static_cast<double>(total - done) / rate));
    }
    return line;
}

void ConsoleProgress::update(std::size_t done, std::size_t total) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    // Spaces cover what a longer line before left behind.
    _out << '\r' << progress_line(done, total, seconds) << "    " << (done >= total ? "\n" : "") << std::flush;
}

}  // namespace elutra::integration
