/*
 * Lays out the analysis window's text: number formatting, axis titles, and the placing of peak and
 * marker annotations on a subplot so they cover neither each other nor a peak's apex. place_labels
 * works in pixel rectangles and moves each label in whole heights against the labels placed before
 * it. _arrange_annotations resets every drawn label of one trace to its default place, collects
 * their pixel boxes in retention-time order, and moves only those place_labels shifts. A moved
 * peak label gets a leader line back to the peak's apex.
 */
#include "analysis/window/trace_annotations.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <QString>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/window/gdgt_analyzer.hpp"

namespace elutra::analysis {
namespace {

constexpr int max_label_moves = 12;  // steps up and down tried before a label gives up
constexpr double apex_margin = 3.0;  // pixels kept free around an apex

constexpr double leader_width = 0.6;  // points

// Digits before the decimal point: 123.4 gives 3, 0.05 gives -1; zero would take log10 of 0, so
// callers must exclude it.
int magnitude(double value) { return static_cast<int>(std::floor(std::log10(std::abs(value)))) + 1; }

// A box is free when it meets no placed box and no apex lies inside it grown by apex_margin on
// every side.
bool free_place(const QRectF& box, std::span<const QRectF> placed, std::span<const QPointF> apexes) {
    const auto covers_apex = [&](const QPointF& apex) {
        return box.adjusted(-apex_margin, -apex_margin, apex_margin, apex_margin).contains(apex);
    };
    return std::none_of(placed.begin(), placed.end(), [&](const QRectF& other) { return box.intersects(other); }) &&
           std::none_of(apexes.begin(), apexes.end(), covers_apex);
}

// The nearest free place for `box` moving vertically in whole heights, or the box itself.
QRectF free_box(const QRectF& box, std::span<const QRectF> placed, std::span<const QPointF> apexes,
                const QRectF& area) {
    // Step 0 is exempt from the area check, so a label whose default box is free stays even if it
    // reaches past the plot. Each later step tries the negative offset before the positive one.
    for (int step = 0; step <= max_label_moves; ++step) {
        for (const int sign : {-1, 1}) {
            const QRectF moved = box.translated(0.0, sign * step * box.height());
            if ((step == 0 || area.contains(moved)) && free_place(moved, placed, apexes)) {
                return moved;
            }
        }
    }
    return box;
}

}  // namespace

// 1234.567 to 4 digits: size 4, scale 1, giving "1235". 0.012345: size -1, scale 1e-5, giving
// "0.01235" with 5 decimals. Zero, NaN and infinities are printed as they are.
std::string significant_digits(double value, int digits) {
    if (value == 0.0 || !std::isfinite(value)) {
        return fmt::format("{}", value);
    }
    int size = magnitude(value);
    // Values of 1e9 and above, or below 1e-4, switch to exponent form with digits-1 decimals.
    if (size > 9 || size < -3) {
        return fmt::format("{:.{}e}", value, digits - 1);
    }
    const double scale = std::pow(10.0, size - digits);
    const double rounded = std::round(value / scale) * scale;
    size = magnitude(rounded);  // 9.9996 rounds up to 10.00
    return fmt::format("{:.{}f}", rounded, std::max(0, digits - size));
}

// A trace missing from the map, or mapped to an empty name or empty list, is labelled by its own
// name. Otherwise a list's names are joined with ", " after a middle dot.
std::string trace_axis_label(const std::string& trace, const TraceCompoundMap& compounds) {
    const auto mapping = std::find_if(compounds.begin(), compounds.end(),
                                      [&](const auto& entry) { return entry.first == trace; });
    if (mapping == compounds.end()) {
        return trace;
    }
    const auto* names = std::get_if<std::vector<std::string>>(&mapping->second);
    const std::string carried = names != nullptr ? fmt::format("{}", fmt::join(*names, ", "))
                                                 : std::get<std::string>(mapping->second);
    return carried.empty() ? trace : fmt::format("{} \u00b7 {}", trace, carried);
}

// The test ignores case, and seconds are checked before minutes. "RT (min)" gives "Retention Time
// (minutes)"; a column naming neither unit gives the bare title.
std::string time_axis_label(const std::string& time_column, bool corrected) {
    const QString column = QString::fromStdString(time_column).toLower();
    const std::string title = corrected ? "Corrected Retention Time" : "Retention Time";
    if (column.contains("sec") || column.contains("(s)")) {
        return title + " (seconds)";
    }
    return column.contains("min") ? title + " (minutes)" : title;
}

// True only outside single-channel schemas, when both columns exist and differ somewhere.
// Different lengths count as different, and NaN in both at the same row counts as equal.
bool times_corrected(const input::SampleTable& table, const std::string& time_column, model::SchemaType schema_type) {
    const input::SampleTable::Lookup shown = table.find_column("rt_corr");
    const input::SampleTable::Lookup recorded = table.find_column(time_column);
    if (schema_type == model::SchemaType::single_channel || !shown.found || !recorded.found) {
        return false;
    }
    return !std::equal(shown.values.begin(), shown.values.end(), recorded.values.begin(), recorded.values.end(),
                       [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); });
}

std::string peak_annotation_text(double area, double rt) {
    return fmt::format("Area: {}\nRT: {:.2f}", significant_digits(area, 4), rt);
}

std::string no_peak_annotation_text(double time) { return fmt::format("No peak\n{:.2f}", time); }

// Greedy in input order: each box is placed against the ones already placed, so earlier entries
// win contested room. The returned corners are in the input's order.
std::vector<QPointF> place_labels(std::span<const QRectF> wanted, std::span<const QPointF> apexes,
                                  const QRectF& area) {
    std::vector<QRectF> placed;
    placed.reserve(wanted.size());
    for (const QRectF& box : wanted) {
        placed.push_back(free_box(box, placed, apexes, area));
    }
    std::vector<QPointF> corners;
    corners.reserve(placed.size());
    std::transform(placed.begin(), placed.end(), std::back_inserter(corners),
                   [](const QRectF& box) { return box.topLeft(); });
    return corners;
}

// ---------------------------------------------------------------- the analyzer's annotations

void GDGTAnalyzer::_arrange_annotations(std::size_t position) {
    struct Label {
        // Points into _drawn, which this function never grows or shrinks, so the pointers stay
        // valid throughout.
        Drawn* drawn;
        double rt;
        QRectF wanted;
    };
    figure::Axes& ax = axes(position);
    std::vector<Label> labels;
    for (const auto& [key, entry] : _core.integrated_peaks) {
        Drawn* drawn = entry.trace == traces()[position] ? find_drawn(key) : nullptr;
        if (drawn == nullptr) {
            continue;
        }
        // Old leaders go first, so a label left at its default place ends without one.
        drawn->leader.remove();
        if (!drawn->text.exists() || !drawn->text.visible()) {
            continue;
        }
        // Markers and failed fits (no positive area) sit low, beside their dashed line.
        const bool measured = entry.area != 0.0 && !std::isnan(entry.area);
        drawn->text.set_position(entry.rt + annotation_offset,
                                 _annotation_y(position, measured ? peak_annotation_level : marker_annotation_level));
        // The pixel box is taken after the reset, so it is the label's default place.
        labels.push_back({drawn, entry.rt, drawn->text.pixel_rect()});
    }
    // Sorting by time lets earlier peaks keep their default places first.
    std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.rt < b.rt; });

    const ConditionedTrace& trace = _core.trace(position);
    std::vector<QPointF> apexes;
    // Every detected peak of the trace counts as an apex to keep clear, selected or not.
    for (const std::size_t peak : trace.peaks()) {
        apexes.push_back(ax.to_pixel(trace.x[peak], trace.y_filtered[peak]));
    }
    std::vector<QRectF> wanted;
    std::transform(labels.begin(), labels.end(), std::back_inserter(wanted), [](const Label& l) { return l.wanted; });
    const auto [left, right] = ax.xlim();
    const auto [bottom, top] = ax.ylim();
    // The visible data range in pixels; normalized, so the rectangle is valid whichever way the
    // pixel y axis runs.
    const QRectF area = QRectF(ax.to_pixel(left, top), ax.to_pixel(right, bottom)).normalized();
    const std::vector<QPointF> corners = place_labels(wanted, apexes, area);

    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (corners[i] == wanted[i].topLeft()) {
            continue;
        }
        Drawn& drawn = *labels[i].drawn;
        // The text hangs from its bottom-left corner.
        const auto [x, y] = ax.to_data(corners[i] + QPointF(0.0, wanted[i].height()));
        drawn.text.set_position(x, y);
        // Only entries keyed by a peak index get a leader, from the apex to the middle of the
        // label's left edge. No-peak markers are moved without one.
        if (const auto* peak = std::get_if<std::size_t>(&drawn.key.peak)) {
            const auto [end_x, end_y] = ax.to_data(corners[i] + QPointF(0.0, wanted[i].height() / 2.0));
            drawn.leader = ax.plot(std::array{trace.x[*peak], end_x}, std::array{trace.y_filtered[*peak], end_y},
                                   {.color = drawn.text.color(), .width = leader_width});
        }
    }
}

}  // namespace elutra::analysis
