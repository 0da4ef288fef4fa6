#pragma once
// Aligns the samples of a run on the tallest peak of a reference trace: every
// table gets "rt_corr", its time axis moved so that this peak falls where it does
// in the first sample. Keeps no state.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/sample_table.hpp"
#include "model/time_window.hpp"

namespace elutra::input {

struct TimeNormalizationSettings {
    bool enabled = false;
    std::optional<std::string> reference_trace;
    // (lower, upper), both excluded; the first sample's time range when absent.
    std::optional<model::TimeWindow> reference_window;
    std::string time_column = "RT (min)";
};

struct NormalizedData {
    std::span<SampleTable> data;  // the tables passed in, each now holding "rt_corr"
    bool iref = true;             // the first sample integrated in a run is its reference
};

// The alignment of a run, settled on its first sample, for the other samples one at a time, so a
// run need not hold them all: align(table) sets what time_normalization sets on that table.
class TimeAlignment {
public:
    TimeAlignment(const SampleTable& first, const TimeNormalizationSettings& settings);
    // KeyError when the table lacks the time column.
    void align(SampleTable& table) const;

private:
    std::string _time_column;
    std::optional<std::string> _trace;  // absent: no correction
    model::TimeWindow _window{};
    double _reference = 0.0;  // the first sample's peak time
};

// Sets "rt_corr" on every table: time - own peak time + reference peak time, or a
// copy of the time column where the switch is off, no reference trace is named, or
// the first or this sample has no qualifying peak. Samples are decided one by one
// and nothing is printed. ValueError when correction is asked for without samples;
// KeyError when a table lacks the time column.
NormalizedData time_normalization(std::vector<SampleTable>& data, const TimeNormalizationSettings& settings = {});

// The time of the tallest peak of signal_column among the rows whose time lies
// strictly inside (lower, upper), in row order; the earliest of equally tall peaks.
// Missing signal values count as 0 and infinite ones as the largest finite value
// of their sign. A peak qualifies when it is a local maximum whose prominence is
// at least max(0.05 * the largest value, 1e-9). Absent when the column is missing,
// no row is inside or no peak qualifies.
std::optional<double> discrete_time_shift(const SampleTable& table, double lower, double upper,
                                          std::string_view time_column, std::string_view signal_column);

}  // namespace elutra::input
