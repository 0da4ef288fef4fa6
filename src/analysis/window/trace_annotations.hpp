#pragma once
// The texts of a trace's subplot: its axis title, the texts beside selected peaks and "No peak"
// markers, and where those go so that none covers another or a peak's apex.

#include <span>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "analysis/analyzer_settings.hpp"
#include "input/sample_table.hpp"

namespace elutra::analysis {

inline constexpr double annotation_offset = 0.2;         // minutes right of the peak or marker
inline constexpr double peak_annotation_level = 0.55;    // fraction of the subplot's height
inline constexpr double marker_annotation_level = 0.12;  // markers and failed fits

// `value` rounded to `digits` significant digits, without an exponent for everyday magnitudes
// (541443 -> "541400", 0.012345 -> "0.01235").
[[nodiscard]] std::string significant_digits(double value, int digits);

// A trace's axis title: its name and the compounds it carries ("1292 · GDGT-4, GDGT-4'"); the name
// alone for a trace without compounds.
[[nodiscard]] std::string trace_axis_label(const std::string& trace, const TraceCompoundMap& compounds);

// The time axis title with the unit the time column names: "Retention Time (minutes)" for
// "RT (min)", "(seconds)" for a column in seconds, no unit when the column names none; "Corrected
// Retention Time (minutes)" when the times shown were moved by retention-time normalization.
[[nodiscard]] std::string time_axis_label(const std::string& time_column, bool corrected = false);

// Whether the times the window shows for `table` were moved by retention-time normalization: the
// multi-channel window draws "rt_corr", which then differs from the time column on some row.
[[nodiscard]] bool times_corrected(const input::SampleTable& table, const std::string& time_column,
                                   model::SchemaType schema_type);

// "Area: 541400\nRT: 24.37": area to 4 significant digits, retention time to 0.01 min.
[[nodiscard]] std::string peak_annotation_text(double area, double rt);
// "No peak\n24.37".
[[nodiscard]] std::string no_peak_annotation_text(double time);

// Places label boxes (pixels, y down) one after another: each keeps its wanted place when that is
// free, else moves up or down by whole label heights to the nearest place inside `area` that covers
// no box placed before it and none of `apexes`. Returns the top-left corner of every box; a box
// with no free place in reach keeps its wanted place.
[[nodiscard]] std::vector<QPointF> place_labels(std::span<const QRectF> wanted, std::span<const QPointF> apexes,
                                                const QRectF& area);

}  // namespace elutra::analysis
