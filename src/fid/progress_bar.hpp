#pragma once
// A console progress indicator: one text line, redrawn in place after every step.
//
//   Integrating samples:  67%|#############       | 2/3 sample

#include <cstddef>
#include <iosfwd>
#include <string>

namespace elutra::fid {

class ProgressBar {
public:
    // Draws the empty bar at once.
    ProgressBar(std::ostream& out, std::string description, std::size_t total, std::string unit);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Ends the line when close() was not called.
    ~ProgressBar();

    // Counts steps done and redraws.
    void update(std::size_t steps = 1);
    // Ends the bar's line; later updates are ignored.
    void close();

    [[nodiscard]] std::size_t count() const { return _count; }
    // The bar's current line, without the carriage return.
    [[nodiscard]] std::string line() const;

private:
    void draw();

    std::ostream& _out;
    std::string _description;
    std::size_t _total;
    std::string _unit;
    std::size_t _count = 0;
    bool _closed = false;
};

}  // namespace elutra::fid
