/*
 * Builds GdgtMetaSet values: append_group keeps the four parallel sequences in step, and get_gdgt
 * assembles a set from hard-coded presets. selection_parts first expands and splits the typed
 * selection. Each trimmed part "1", "2" or "3" then appends its preset after the Reference group.
 * Any other part is ignored, and a repeated part appends the same group again.
 */
#include "model/gdgt_meta_set.hpp"

#include <string_view>

#include "io/text.hpp"

namespace elutra::model {
namespace {

using Names = std::vector<std::string>;

// A preset before it joins a set: append_preset turns its integer window bounds into integral
// io::Number values.
struct PresetGroup {
    std::string name;
    long long window_start;
    long long window_end;
    TraceCompoundMap compounds;
};

PresetGroup reference_preset() { return {"Reference", 10, 30, {{"744", "Standard"}}}; }

PresetGroup iso_gdgt_preset() {
    return {"isoGDGTs",
            0,
            35,
            {{"1302", "GDGT-0"},
             {"1300", "GDGT-1"},
             {"1298", "GDGT-2"},
             {"1296", "GDGT-3"},
             {"1292", Names{"GDGT-4", "GDGT-4'"}}}};
}

PresetGroup br_gdgt_preset() {
    return {"brGDGTs",
            20,
            55,
            {{"1050", Names{"IIIa", "IIIa''", "IIIa'"}},
             {"1048", Names{"IIIb", "IIIb'"}},
             {"1046", Names{"IIIc", "IIIc'"}},
             {"1036", Names{"IIa", "IIa'"}},
             {"1034", Names{"IIb", "IIb'"}},
             {"1032", Names{"IIc", "IIc'"}},
             {"1022", "Ia"},
             {"1020", "Ib"},
             {"1018", "Ic"}}};
}

PresetGroup oh_gdgt_preset() {
    return {
        "OH-GDGTs", 35, 50, {{"1300", "OH-GDGT-0"}, {"1298", Names{"OH-GDGT-1", "2OH-GDGT-0"}}, {"1296", "OH-GDGT-2"}}};
}

void append_preset(GdgtMetaSet& set, PresetGroup preset) {
    set.append_group(std::move(preset.name), std::move(preset.compounds),
                     {io::Number::integral(preset.window_start), io::Number::integral(preset.window_end)});
}

// Every "4" in the text stands for all three codes, so " 4" and "1,4" select them as well.
std::vector<std::string> selection_parts(const std::string& typed) {
    // Each '4' is expanded in place before splitting, so "2, 4" becomes "2, 1,2,3" and splits into
    // "2", " 1", "2" and "3"; group 2 is then appended twice, and get_gdgt trims the spaces.
    std::string selection;
    for (const char c : typed) {
        selection += c == '4' ? std::string("1,2,3") : std::string(1, c);
    }
    std::vector<std::string> parts;
    // Zero or one character needs no split; empty text gives no parts, so only the Reference group
    // is built.
    if (selection.size() <= 1) {
        if (!selection.empty()) {
            parts.push_back(selection);
        }
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const auto comma = selection.find(',', start);
        parts.push_back(selection.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

}  // namespace

std::string GdgtMetaSet::group_name(std::size_t group) const {
    const auto& entry = names.at(group);
    return entry.empty() ? std::string{} : entry.front();
}

void GdgtMetaSet::append_group(std::string name, TraceCompoundMap compounds, TimeWindow group_window) {
    std::vector<std::string> traces;
    traces.reserve(compounds.size());
    // Traces are taken in map order, so Trace[g][i] names the same trace as GDGT_dict[g][i].first.
    for (const auto& [trace, carried] : compounds) {
        traces.push_back(trace);
    }
    names.push_back({std::move(name)});
    GDGT_dict.push_back(std::move(compounds));
    Trace.push_back(std::move(traces));
    window.push_back(std::move(group_window));
}

// A single name becomes a one-element list; the list form is returned as a copy.
std::vector<std::string> compound_names(const TraceCompounds& compounds) {
    if (const auto* single = std::get_if<std::string>(&compounds)) {
        return {*single};
    }
    return std::get<std::vector<std::string>>(compounds);
}

GdgtMetaSet get_gdgt(const std::string& selection) {
    GdgtMetaSet set;
    // Reference is always group 0, even for an empty or unrecognised selection.
    append_preset(set, reference_preset());
    for (const auto& raw_part : selection_parts(selection)) {
        const auto part = io::trim(raw_part);
        if (part == "1") {
            append_preset(set, iso_gdgt_preset());
        } else if (part == "2") {
            append_preset(set, br_gdgt_preset());
        } else if (part == "3") {
            append_preset(set, oh_gdgt_preset());
        }
    }
    return set;
}

}  // namespace elutra::model
