#pragma once
// The compound groups of a multi-channel integration run, and the built-in presets.
//
// GdgtMetaSet is a plain value: copying it is a deep copy. Whoever must see the
// integration driver's window write-back holds the set itself (by reference) and
// hands that to the driver, which changes the `window` entries in place.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/time_window.hpp"

namespace elutra::model {

// The compound(s) one trace carries: one name, or several in elution order.
using TraceCompounds = std::variant<std::string, std::vector<std::string>>;
// Ordered mapping from trace id to its compound(s).
using TraceCompoundMap = std::vector<std::pair<std::string, TraceCompounds>>;

struct GdgtMetaSet {
    // Parallel sequences, one entry per group, the reference group first.
    std::vector<std::vector<std::string>> names;  // each holds one text: the group name
    std::vector<TraceCompoundMap> GDGT_dict;      // NOLINT(readability-identifier-naming): its established name
    std::vector<std::vector<std::string>> Trace;  // NOLINT(readability-identifier-naming)
    std::vector<TimeWindow> window;

    [[nodiscard]] std::size_t size() const { return names.size(); }
    [[nodiscard]] std::string group_name(std::size_t group) const;
    void append_group(std::string name, TraceCompoundMap compounds, TimeWindow group_window);
};

// The compound names a trace carries, as a list whatever its form.
std::vector<std::string> compound_names(const TraceCompounds& compounds);

// A new set from the presets: "1" isoGDGTs, "2" brGDGTs, "3" OH-GDGTs, "4" all three,
// comma separated; the "Reference" group always comes first.
GdgtMetaSet get_gdgt(const std::string& selection);

}  // namespace elutra::model
