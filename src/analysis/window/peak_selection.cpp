// Clicks, automatic picks, undo, resets and keys of the analysis window.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "analysis/window/click_tolerance.hpp"
#include "analysis/window/gdgt_analyzer.hpp"
#include "analysis/window/trace_annotations.hpp"
#include "analysis/window/trace_styles.hpp"
#include "io/error.hpp"
#include "numeric/shoulders.hpp"

namespace elutra::analysis {
namespace {

const QColor& grey() {
    static const QColor colour = figure::color("grey");
    return colour;
}

std::size_t compound_count(const TraceCompounds& compounds) {
    if (const auto* names = std::get_if<std::vector<std::string>>(&compounds)) {
        return names->size();
    }
    return 1;
}

// The place clicked at `time` when the signal there reaches the threshold and it lies farther from the
// nearest detected peak than that peak's width at half height: a partner or shoulder without a maximum of
// its own (its bend too shallow to be found), fitted as a component beside its neighbour. A click on a
// peak's own top, off by some pixels, stays a miss.
std::optional<std::size_t> clicked_place(const AnalyzerCore& core, std::size_t position, double time) {
    const auto place = core.pointed_place(position, time);
    const ConditionedTrace& t = core.trace(position);
    if (!place || t.peaks().empty()) return place;
    const auto nearest = std::min_element(t.peaks().begin(), t.peaks().end(), [&](std::size_t a, std::size_t b) {
        return std::abs(t.x[a] - time) < std::abs(t.x[b] - time);
    });
    const auto [left, right] = numeric::half_height_span(t.y_filtered, *nearest);
    return std::abs(t.x[*place] - t.x[*nearest]) > t.x[right] - t.x[left] ? place : std::nullopt;
}

// A detected peak is reported at its highest sample; a peak without a maximum of its own (a shoulder,
// a place clicked or pointed at) at the top of its fitted curve. The bend it was found by lies off
// its apex, away from its host: 0.03 min on a shoulder of 3 % height.
double retention_time(const ConditionedTrace& t, const PeakPick& pick) {
    const bool detected = std::binary_search(t.peaks().begin(), t.peaks().end(), *pick.peak);
    const std::vector<double>& curve = pick.fit->curve_y;
    if (detected || curve.empty()) return pick.time;
    return pick.fit->curve_x[static_cast<std::size_t>(std::max_element(curve.begin(), curve.end()) - curve.begin())];
}

}  // namespace

std::string_view action_name(ActionKind kind) {
    return kind == ActionKind::select_peak ? "select_peak" : "add_nopeak";
}

// ---------------------------------------------------------------- clicks and selection

void GDGTAnalyzer::on_click(const figure::MouseEvent& event) {
    if (!event.in_axes() || static_cast<std::size_t>(event.axes) >= traces().size()) {
        return;
    }
    const auto position = static_cast<std::size_t>(event.axes);
    const double tolerance = click_tolerance(axes(position), event.x);
    if (const auto peak = clicked_peak(position, event.x, tolerance)) {
        // A miss reported earlier no longer describes the window.
        if (_status_text && !_status_text->text().empty()) {
            _set_status_message("");
        }
        handle_peak_selection(position, *peak);
        push_action(ActionKind::select_peak, {position, *peak});
        nice();
    } else {
        _register_no_peak(position, event.x, grey());
        _set_status_message(fmt::format("No peak within {:.2f} min of the click at {:.2f} min: "
                                        "{} is marked absent there (d undoes it).",
                                        tolerance, event.x, traces()[position]));
    }
}

// The detected peak or shoulder a click at `time` means. Beyond the fixed time a click only takes a peak not yet
// selected on the trace: a click on a close partner that has no detected peak of its own must not
// give the partner its neighbour's area (and leave one of the two compounds without a selection).
// Without such a peak the clicked place itself is taken where it stands clear of the peaks' tops.
std::optional<std::size_t> GDGTAnalyzer::clicked_peak(std::size_t position, double time, double tolerance) const {
    if (const auto close = _core.nearest_peak(position, time, min_click_tolerance)) return close;
    const auto peak = _core.nearest_peak(position, time, tolerance);
    if (peak && _core.integrated_peaks.find(PeakKey{position, *peak}) == nullptr) return peak;
    return clicked_place(_core, position, time);
}

void GDGTAnalyzer::handle_peak_selection(std::size_t position, std::size_t peak) {
    draw_pick(_core.pick_peak(position, peak));
}

void GDGTAnalyzer::draw_pick(const PeakPick& pick) {
    const std::size_t position = pick.position;
    std::string failure = pick.error;
    if (failure.empty()) {
        try {
            if (pick.below_threshold) {
                _register_no_peak(position, pick.time, grey());
            } else {
                draw_fit(pick);
            }
            return;
        } catch (const std::exception& error) {
            failure = pick_error_text(error);
        }
    }
    _emit_message(fmt::format("{} | {} | peak selection failed at RT {:.4f}: {}", _sample_name,
                              traces().at(position), pick.time, failure));
    _register_failed_fit(position, *pick.peak, pick.time, failure);
}

void GDGTAnalyzer::draw_fit(const PeakPick& pick) {
    const std::size_t position = pick.position;
    const PeakFit& fit = *pick.fit;
    const double rt = retention_time(_core.trace(position), pick);
    figure::Axes& ax = axes(position);
    const PeakKey key{position, *pick.peak};
    // A peak selected again is drawn once, with its latest fit.
    forget_drawn(key);
    figure::Artist shading = ax.fill_between(fit.curve_x, fit.curve_y, area_style());
    figure::Line outline = ax.plot(fit.curve_x, fit.curve_y, fit_style());
    figure::Text label = ax.text(rt + annotation_offset, _annotation_y(position, peak_annotation_level),
                                 peak_annotation_text(fit.area, rt),
                                 {.ha = figure::HAlign::left, .font_size = 8.0, .color = grey()});
    _drawn.push_back({.key = key, .shape = shading, .text = label, .fit = outline});
    _core.integrated_peaks.insert_or_assign(key, make_integrated_peak(traces().at(position), rt, fit));
    _arrange_annotations(position);
    _fig->draw();
}

// A failed fit is never a silent blank: a red marker and a status line say so in the window, and the
// record keeps the reason with an empty area. Selecting the peak again retries and replaces both.
void GDGTAnalyzer::_register_failed_fit(std::size_t position, std::size_t peak, double rt,
                                        const std::string& reason) {
    const PeakKey key{position, peak};
    forget_drawn(key);
    figure::Axes& ax = axes(position);
    figure::Artist line = ax.axvline(rt, {.color = Qt::red, .dash = figure::Dash::dashed, .z_order = -1.0});
    figure::Text label = ax.text(rt + annotation_offset, _annotation_y(position, marker_annotation_level),
                                 fmt::format("Fit failed\n{:.2f}", rt), {.font_size = 8.0, .color = Qt::red});
    _drawn.push_back({key, line, label});
    _core.integrated_peaks.insert_or_assign(key, make_failed_peak(traces()[position], rt, reason));
    _arrange_annotations(position);
    _set_status_message(fmt::format("Fit failed for {} at {:.2f} min: click the peak to retry, or d to undo.",
                                    traces()[position], rt));
    _fig->draw();
}

void GDGTAnalyzer::_register_no_peak(std::size_t position, double time, const QColor& text_color) {
    ++_nopeak_id;
    const PeakKey key{position, "nopeak-" + std::to_string(_nopeak_id)};
    figure::Axes& ax = axes(position);
    figure::Artist line = ax.axvline(time, {.color = grey(), .dash = figure::Dash::dashed, .z_order = -1.0});
    figure::Text label = ax.text(time + annotation_offset, _annotation_y(position, marker_annotation_level),
                                 no_peak_annotation_text(time),
                                 {.font_size = 8.0, .color = text_color});
    _drawn.push_back({key, line, label});
    _core.integrated_peaks.insert_or_assign(key, make_no_peak(traces()[position], time));
    _arrange_annotations(position);
    push_action(ActionKind::add_nopeak, key);
    oof();
    _fig->draw();
}

void GDGTAnalyzer::auto_select_peaks(const ReferenceTolerances& tolerances) {
    draw_picks(_core.auto_picks(_reference_peaks, tolerances));
}

void GDGTAnalyzer::draw_picks(const std::vector<PeakPick>& picks) {
    for (const PeakPick& pick : picks) {
        if (pick.peak) {
            draw_pick(pick);
            nice();
        } else {
            _register_no_peak(pick.position, pick.time, Qt::red);
        }
    }
}

// ---------------------------------------------------------------- undo and resets

void GDGTAnalyzer::push_action(ActionKind kind, PeakKey key) { _action_stack.push_back({kind, std::move(key)}); }

const GDGTAnalyzer::Drawn* GDGTAnalyzer::find_drawn(const PeakKey& key) const {
    const auto it = std::find_if(_drawn.begin(), _drawn.end(), [&](const Drawn& d) { return d.key == key; });
    return it == _drawn.end() ? nullptr : &*it;
}

GDGTAnalyzer::Drawn* GDGTAnalyzer::find_drawn(const PeakKey& key) {
    return const_cast<Drawn*>(std::as_const(*this).find_drawn(key));
}

const figure::Text* GDGTAnalyzer::annotation(const PeakKey& key) const {
    const Drawn* drawn = find_drawn(key);
    return drawn != nullptr && drawn->text.exists() ? &drawn->text : nullptr;
}

const figure::Line* GDGTAnalyzer::leader(const PeakKey& key) const {
    const Drawn* drawn = find_drawn(key);
    return drawn != nullptr && drawn->leader.exists() ? &drawn->leader : nullptr;
}

void GDGTAnalyzer::forget_drawn(const PeakKey& key) {
    std::erase_if(_drawn, [&](Drawn& d) {
        if (!(d.key == key)) {
            return false;
        }
        d.shape.remove();
        d.text.remove();
        d.leader.remove();
        d.fit.remove();
        return true;
    });
}

void GDGTAnalyzer::undo_last_action() {
    if (_action_stack.empty()) {
        std::cout << "No actions to undo." << std::endl;
        return;
    }
    const Action action = _action_stack.back();
    _action_stack.pop_back();
    const bool had_entry = _core.integrated_peaks.erase(action.key);
    if (action.kind == ActionKind::select_peak && !had_entry) {
        std::cout << fmt::format("No graphical objects found for key ({}, {}), action: {}",
                                 action.key.subplot, std::get<std::size_t>(action.key.peak),
                                 action_name(action.kind))
                  << std::endl;
        return;
    }
    forget_drawn(action.key);
    _arrange_annotations(action.key.subplot);
    _fig->draw();
}

void GDGTAnalyzer::clear_peaks_subplot(std::size_t position) {
    axes(position).clear();
    std::erase_if(_drawn, [&](const Drawn& d) { return d.key.subplot == position; });
    // The entries go before the window is re-applied, so the y range no longer counts their curves.
    _core.integrated_peaks.erase_trace(traces()[position]);
    setup_subplot(position);
    apply_window_bounds(_window_bounds.start, _window_bounds.end);
}

void GDGTAnalyzer::clear_all_peaks() {
    for (std::size_t i = 0; i < traces().size(); ++i) {
        clear_peaks_subplot(i);
    }
    _action_stack.clear();
    _fig->draw();
}

std::vector<CountMismatch> GDGTAnalyzer::_validate_peak_selection_counts() const {
    std::vector<CountMismatch> mismatches;
    for (const auto& [trace, compounds] : _core.GDGT_dict()) {
        // An init-capture: Clang before 16 cannot capture structured bindings.
        const auto selected = static_cast<std::size_t>(std::count_if(
            _core.integrated_peaks.begin(), _core.integrated_peaks.end(),
            [&trace = trace](const auto& entry) { return entry.second.trace == trace; }));
        if (const std::size_t expected = compound_count(compounds); selected != expected) {
            mismatches.push_back({trace, expected, selected});
        }
    }
    return mismatches;
}

// ---------------------------------------------------------------- keys

void GDGTAnalyzer::finish() {
    if (run_context().schema_type == model::SchemaType::single_channel) {
        const std::vector<CountMismatch> mismatches = _validate_peak_selection_counts();
        if (!mismatches.empty()) {
            std::vector<std::string> parts;
            for (const auto& m : mismatches) {
                parts.push_back(fmt::format("{}: expected {}, selected {}", m.trace, m.expected, m.selected));
            }
            const std::string text = "Selection count mismatch. " + fmt::format("{}", fmt::join(parts, "; "));
            _set_status_message(text, Qt::red);
            std::cout << text << std::endl;
            return;
        }
    }
    _set_status_message("", Qt::black);
    _peak_results = _core.collect_peak_data(std::cout);
    _finished = true;
    _fig->close();
}

void GDGTAnalyzer::on_key(const figure::KeyEvent& event) {
    const std::string& key = event.key;
    const std::size_t count = traces().size();
    if (key == "enter") {
        finish();
    } else if (key == "d") {
        undo_last_action();
    } else if (key == "up" || key == "down") {
        _current_ax_idx = (_current_ax_idx + (key == "up" ? count - 1 : 1)) % count;
        highlight_subplot();
    } else if (key == "r") {
        clear_peaks_subplot(_current_ax_idx);
        set_bottom_xlabel();
        _fig->draw();
    } else if (key == "t") {
        std::cout << "All peaks removed from " << _sample_name << ". Reference peaks will be updated." << std::endl;
        clear_all_peaks();
        _t_pressed = true;
        set_bottom_xlabel();
    } else if (key == "home") {
        reset_view();
    } else if (key == "w") {
        std::cout << "A new view!" << std::endl;
        add_window_controls();
        apply_window_bounds(_window_bounds.start, _window_bounds.end);
    }
}

}  // namespace elutra::analysis
