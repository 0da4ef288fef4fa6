/*
 * Works out the layout of a folder of CSV samples and builds the compound set of a single-channel
 * run. list_csv_files picks and orders the sample files. detect_data_schema reads the first file's
 * header, cleans each name and finds the time column through find_time_column and the patterns. It
 * keeps every other column that is not excluded or "Unnamed:" as a signal. Nothing is kept between
 * calls.
 */
#include "input/data_schema.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "input/import_data.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"

namespace elutra::input {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view exact_time_header = "RT (min)";

bool is_word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text at position equals the lower-case word, without regard to case.
bool matches_at(std::string_view text, std::size_t position, std::string_view lower_word) {
    // A word that would run past the end cannot match; for example, "rt" at position 0 of "r" is
    // rejected here.
    if (position + lower_word.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < lower_word.size(); ++i) {
        if (lower_ascii(text[position + i]) != lower_word[i]) {
            return false;
        }
    }
    return true;
}

bool boundary_before(std::string_view text, std::size_t position) {
    return position == 0 || !is_word_byte(text[position - 1]);
}

bool boundary_after(std::string_view text, std::size_t end) { return end >= text.size() || !is_word_byte(text[end]); }

// Accepts "RT", "rt [s]" and "Rt-1", but not "rtime" or "rt_corr", since letters and "_" are word
// bytes.
bool starts_with_rt_word(std::string_view header) { return matches_at(header, 0, "rt") && boundary_after(header, 2); }

// Unlike the other two patterns, this one needs no word boundary, so "RetentionTime" and
// "xretention" both match.
bool contains_retention(std::string_view header) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (matches_at(header, i, "retention")) {
            return true;
        }
    }
    return false;
}

bool contains_time_word(std::string_view header) {
    constexpr std::string_view word = "time";
    for (std::size_t i = 0; i < header.size(); ++i) {
        // Both sides must be boundaries: "Acq. Time" matches, while "Timestamp" and "acq_time" do
        // not.
        if (matches_at(header, i, word) && boundary_before(header, i) && boundary_after(header, i + word.size())) {
            return true;
        }
    }
    return false;
}

bool is_excluded(std::string_view header) {
    return std::find(EXCLUDED_COLUMNS.begin(), EXCLUDED_COLUMNS.end(), header) != EXCLUDED_COLUMNS.end();
}

bool has_csv_extension(const std::string& name) {
    constexpr std::string_view extension = ".csv";
    // Case-insensitive, because matches_at lowers the name's ASCII letters: "RUN1.CSV" counts.
    return name.size() >= extension.size() && matches_at(name, name.size() - extension.size(), extension);
}

std::string_view trim_space(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

const std::array<TimeColumnPattern, 3> TIME_COLUMN_PATTERNS = {{
    {"starts with the word rt", starts_with_rt_word},
    {"contains retention", contains_retention},
    {"contains the word time", contains_time_word},
}};

std::string clean_header_name(std::string_view header) {
    // Only one suffix is dropped: "1302.0" becomes "1302" and "1302.0.0" becomes "1302.0".
    if (header.ends_with(".0")) {
        header.remove_suffix(2);
    }
    return std::string(header);
}

std::string find_time_column(const std::vector<std::string>& headers) {
    // The exact header wins wherever it stands; the pattern search runs only when it is absent.
    if (std::find(headers.begin(), headers.end(), exact_time_header) != headers.end()) {
        return std::string(exact_time_header);
    }
    // Headers form the outer loop, so the first matching header in file order wins: ["Retention",
    // "RT"] gives "Retention".
    for (const auto& header : headers) {
        for (const auto& pattern : TIME_COLUMN_PATTERNS) {
            if (pattern.matches(header)) {
                return header;
            }
        }
    }
    throw ValueError("Could not identify a time column in the selected data files.");
}

std::vector<std::string> list_csv_files(const fs::path& folder_path) {
    std::error_code error;
    // With the error_code overload, a failed check returns false instead of throwing, so an
    // unreadable path is reported as missing.
    if (!fs::exists(folder_path, error)) {
        throw FileNotFound("No such folder: " + folder_path.string());
    }
    std::vector<std::pair<std::uint64_t, std::string>> keyed;
    try {
        for (const auto& entry : fs::directory_iterator(folder_path)) {
            std::string name = entry.path().filename().string();
            // A folder named "x.csv" is skipped, as is any name that does not end in ".csv".
            if (has_csv_extension(name) && !entry.is_directory()) {
                keyed.emplace_back(numerical_sort_key(name), std::move(name));
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw Error("Could not list the folder " + folder_path.string() + ": " + failure.code().message());
    }
    // stable_sort keeps the listing's order among equal keys; that listing order is whatever the
    // filesystem yields.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    names.reserve(keyed.size());
    for (auto& entry : keyed) {
        names.push_back(std::move(entry.second));
    }
    return names;
}

DataSchema detect_data_schema(const fs::path& folder_path) {
    std::vector<std::string> files = list_csv_files(folder_path);
    if (files.empty()) {
        throw ValueError("No CSV files were found in the selected folder.");
    }
    io::CsvReadOptions preview;
    // Only the header names are used, so reading a few rows is enough.
    preview.max_rows = 5;
    std::vector<std::string> headers = io::read_csv(folder_path / files.front(), preview).names();
    for (auto& header : headers) {
        header = clean_header_name(header);
    }
    DataSchema schema;
    try {
        schema.time_column = find_time_column(headers);
    } catch (const ValueError& error) {
        // The layout comes from the first file alone: name it and what its header holds.
        std::string names;
        for (const auto& header : headers) {
            // Joins the names as "a, b, c"; an empty header list reads as "nothing" in the
            // message.
            names += (names.empty() ? "" : ", ") + header;
        }
        throw ValueError(std::string(error.what()) + " The header of " + files.front() + " names: " +
                         (names.empty() ? "nothing" : names) + ".");
    }
    for (auto& header : headers) {
        // The time column is dropped by name, so a second column with the same name is dropped
        // too.
        if (!is_excluded(header) && header != schema.time_column && !header.starts_with("Unnamed:")) {
            schema.signal_columns.push_back(std::move(header));
        }
    }
    if (schema.signal_columns.empty()) {
        throw ValueError("No signal columns were detected in the selected data files.");
    }
    // Two or more signals mean multi-channel and exactly one means single-channel; having none has
    // already thrown.
    schema.schema_type =
        schema.signal_columns.size() >= 2 ? model::SchemaType::multi_channel : model::SchemaType::single_channel;
    schema.csv_files = std::move(files);
    schema.folder_path = folder_path.string();
    return schema;
}

model::GdgtMetaSet build_single_channel_meta(const std::string& signal_column,
                                             const std::vector<std::string>& compound_names,
                                             const model::TimeWindow& window_bounds) {
    std::vector<std::string> names;
    for (const auto& name : compound_names) {
        // Names that are only whitespace are dropped and the rest are kept trimmed: [" A ", " ",
        // "B"] gives ["A", "B"].
        if (const std::string_view trimmed = trim_space(name); !trimmed.empty()) {
            names.emplace_back(trimmed);
        }
    }
    if (names.empty()) {
        names.push_back(signal_column);
    }
    // A single name goes to the one-string constructor and several go to the list one.
    model::TraceCompounds compounds =
        names.size() == 1 ? model::TraceCompounds(names.front()) : model::TraceCompounds(std::move(names));
    model::GdgtMetaSet set;
    // Each vector gets exactly one entry, so index 0 lines up across names, GDGT_dict, Trace and
    // window as one group.
    set.names.push_back({"Compounds"});
    set.GDGT_dict.push_back({{signal_column, std::move(compounds)}});
    set.Trace.push_back({signal_column});
    set.window.push_back(window_bounds);
    return set;
}

}  // namespace elutra::input
