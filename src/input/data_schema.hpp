#pragma once
// What an integration folder holds: its sample files in order, the time column,
// the signal columns and whether the data are multi- or single-channel; and the
// one-group compound set of a single-channel (General) run. Keeps no state.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/closed_sets.hpp"
#include "model/gdgt_meta_set.hpp"

namespace elutra::input {

// One way of recognising a time column header; all compare without regard to case.
struct TimeColumnPattern {
    std::string_view description;
    bool (*matches)(std::string_view header);
};

// Tried in this order on each header: "rt" at the start followed by a word boundary,
// "retention" anywhere, "time" as a whole word. Word characters are ASCII letters,
// digits and "_", plus every non-ASCII byte (so a UTF-8 letter never ends a word).
extern const std::array<TimeColumnPattern, 3> TIME_COLUMN_PATTERNS;  // NOLINT(readability-identifier-naming)

// Columns that import and time correction add to a sample table; never signals.
inline constexpr std::array<std::string_view, 2> EXCLUDED_COLUMNS = {  // NOLINT(readability-identifier-naming)
    "Sample Name", "rt_corr"};

struct DataSchema {
    model::SchemaType schema_type = model::SchemaType::multi_channel;  // multi- or single-channel
    std::string time_column;
    std::vector<std::string> signal_columns;
    std::vector<std::string> csv_files;  // names without folder, in sample order
    std::string folder_path;             // exactly as passed in
};

// Conversion writes m/z labels as "1302.0"; trace ids are "1302". Drops one trailing ".0".
std::string clean_header_name(std::string_view header);

// The header "RT (min)" if present, else the first header (in file order) that any
// time pattern matches. ValueError when none does.
std::string find_time_column(const std::vector<std::string>& headers);

// Entries whose name ends in ".csv" (any case), ordered by numerical_sort_key; equal
// keys keep the folder listing's order. Sub-folders are never samples.
// FileNotFound when the folder does not exist, Error when it cannot be listed.
std::vector<std::string> list_csv_files(const std::filesystem::path& folder_path);

// Inspects the header of the first sample file; the others are assumed to share it.
DataSchema detect_data_schema(const std::filesystem::path& folder_path);

// The compound set of a single-channel run: one group "Compounds" whose trace is
// signal_column and whose compounds are the trimmed non-empty compound_names (the
// signal column's name when none is left).
//
// GdgtMetaSet is a plain value, so the returned window is a copy of window_bounds.
// A caller whose own window must follow the driver's window moves (the General
// configuration) copies the set's window[0] back after the driver returns.
model::GdgtMetaSet build_single_channel_meta(const std::string& signal_column,
                                             const std::vector<std::string>& compound_names,
                                             const model::TimeWindow& window_bounds);

}  // namespace elutra::input
