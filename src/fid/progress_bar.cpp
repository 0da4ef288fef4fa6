/*
 * Keeps one console line redrawn in place: the constructor draws it at once, each update adds
 * steps, caps the count at the total and redraws after a carriage return, and close ends the line
 * once. The destructor calls close, so a bar that was never closed still ends its line.
 */
#include "fid/progress_bar.hpp"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

namespace elutra::fid {

namespace {
constexpr std::size_t bar_width = 20;
}

ProgressBar::ProgressBar(std::ostream& out, std::string description, std::size_t total, std::string unit)
    : _out(out), _description(std::move(description)), _total(total), _unit(std::move(unit)) {
    draw();
}

ProgressBar::~ProgressBar() { close(); }

void ProgressBar::update(std::size_t steps) {
    if (_closed) return;
    // The cap keeps filled at most bar_width, so bar_width - filled in line() cannot wrap around.
    _count = std::min(_count + steps, _total);
    draw();
}

void ProgressBar::close() {
    if (_closed) return;
    _closed = true;
    _out << '\n' << std::flush;
}

std::string ProgressBar::line() const {
    // A zero total shows a full bar at 100% rather than dividing by zero; otherwise count 1 of 4
    // gives 1*20/4 = 5 '#' and 1*100/4 = 25%.
    const std::size_t filled = _total == 0 ? bar_width : _count * bar_width / _total;
    const std::size_t percent = _total == 0 ? 100 : _count * 100 / _total;
    return fmt::format("{}: {:3}%|{}{}| {}/{} {}", _description, percent, std::string(filled, '#'),
                       std::string(bar_width - filled, ' '), _count, _total, _unit);
}

void ProgressBar::draw() { _out << '\r' << line() << std::flush; }

}  // namespace elutra::fid
