/*
 * Decides the retention-time window each compound group of a run uses and stores pointers to those
 * windows in a WindowInfo, together with the set's trace map and its flattened trace ids. A custom
 * list or the set's defaults are referenced in place. Otherwise each group is prompted for in
 * turn: typed windows are owned by the WindowInfo, and bad answers fall back to the group's
 * default entry.
 */
#include "integration/window_params.hpp"

#include <optional>

#include "integration/console_answers.hpp"
#include "integration/console_texts.hpp"
#include "io/console.hpp"
#include "io/error.hpp"
#include "io/number.hpp"

namespace elutra::integration {
namespace {

// A text quoted the way an interactive interpreter shows it: single quotes unless the
// text holds a single quote and no double quote.
std::string quoted(const std::string& text) {
    // Example: it's holds a single quote and no double quote, so it becomes "it's", while ab
    // becomes 'ab'. Only backslashes and the chosen quote are escaped.
    const char quote = (text.find('\'') != std::string::npos && text.find('"') == std::string::npos) ? '"' : '\'';
    std::string result(1, quote);
    for (const char c : text) {
        if (c == '\\' || c == quote) {
            result += '\\';
        }
        result += c;
    }
    result += quote;
    return result;
}

template <typename Item, typename Show>
std::string bracketed(const std::vector<Item>& items, Show show) {
    std::string result = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Items are joined by ", " with no trailing separator, so {"isoGDGTs"} through quoted
        // gives ['isoGDGTs'].
        result += (i == 0 ? "" : ", ") + show(items[i]);
    }
    return result + "]";
}

// Two numbers separated by one comma, or nothing.
std::optional<model::TimeWindow> parse_window_answer(const std::string& answer) {
    const auto comma = answer.find(',');
    // A second comma means more than two fields, so "1,2,3" is rejected, while "10.5,12.0" splits
    // into "10.5" and "12.0".
    if (comma == std::string::npos || answer.find(',', comma + 1) != std::string::npos) {
        return std::nullopt;
    }
    const auto start = parse_real_answer(std::string_view(answer).substr(0, comma));
    const auto end = parse_real_answer(std::string_view(answer).substr(comma + 1));
    if (!start || !end) {
        return std::nullopt;
    }
    return model::TimeWindow{io::Number(*start), io::Number(*end)};
}

void ask_windows(WindowInfo& info, std::vector<model::TimeWindow>& default_windows, const model::GdgtMetaSet& set,
                 std::istream& in, std::ostream& out) {
    window_instructions(out);
    for (std::size_t group = 0; group < set.size(); ++group) {
        const std::string group_text = list_text(set.names[group]);
        // at() throws if default_windows has fewer entries than the set has groups.
        model::TimeWindow& default_window = default_windows.at(group);
        out << group + 1 << ". " << group_text << ": " << model::window_text(default_window) << '\n';
        const std::string answer = io::prompt_line(
            "Enter new window for " + group_text + " as two numbers separated by a comma (e.g., 10.5,12.0): ", in,
            out);
        if (auto window = parse_window_answer(answer)) {
            info.keep_window(std::move(*window));
        } else {
            out << "Invalid input. Please enter two numbers separated by a comma.\n";
            // The fallback points at the caller's default entry, so bounds written back through
            // the WindowInfo land in default_windows.
            info.use_window(default_window);
        }
    }
}

std::vector<std::string> flattened_traces(const model::GdgtMetaSet& set) {
    std::vector<std::string> traces;
    for (const auto& group_traces : set.Trace) {
        traces.insert(traces.end(), group_traces.begin(), group_traces.end());
    }
    return traces;
}

}  // namespace

WindowInfo::WindowInfo(const std::vector<model::TraceCompoundMap>& gdgt_dict, std::vector<std::string> trace_ids)
    : _gdgt_dict(&gdgt_dict), _trace_ids(std::move(trace_ids)) {}

void WindowInfo::keep_window(model::TimeWindow answered) {
    // Each typed window gets its own heap allocation, so the pointer kept in _windows stays valid
    // as _answered grows and when the WindowInfo moves.
    _answered.push_back(std::make_unique<model::TimeWindow>(std::move(answered)));
    _windows.push_back(_answered.back().get());
}

std::string list_text(const std::vector<std::string>& texts) { return bracketed(texts, quoted); }

WindowInfo hand_window_params(WindowChoice windows, std::vector<model::TimeWindow>& default_windows,
                              const model::GdgtMetaSet& gdgt_meta_set, std::istream& in, std::ostream& out) {
    WindowInfo info(gdgt_meta_set.GDGT_dict, flattened_traces(gdgt_meta_set));
    if (const auto* custom = std::get_if<std::reference_wrapper<std::vector<model::TimeWindow>>>(&windows)) {
        // The count is checked before any entry is added, so a mismatch throws before the
        // WindowInfo holds anything.
        if (custom->get().size() != gdgt_meta_set.size()) {
            throw ValueError(
                "The number of custom windows provided does not match the number of GDGT groups selected.");
        }
        for (auto& window : custom->get()) {
            info.use_window(window);
        }
    } else if (std::get<bool>(windows)) {
        for (auto& window : default_windows) {
            info.use_window(window);
        }
    } else {
        ask_windows(info, default_windows, gdgt_meta_set, in, out);
    }
    return info;
}

}  // namespace elutra::integration
