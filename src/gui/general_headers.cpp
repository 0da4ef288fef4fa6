/*
 * Reads the header rows of every CSV file in a folder to offer time and signal column choices for
 * General mode, and scans the time column's values to find the range a window can cover.
 * collect_general_header_options merges the cleaned headers of all files in first-seen order. It
 * then picks a time header by name and a signal header that is neither excluded nor the time one;
 * detect_general_headers returns just that pair. detect_general_window_bounds maps a cleaned time
 * header back to each file's raw header and reads the whole table. Each public function here that
 * reads the folder throws ValueError when the folder has no CSV files.
 */
#include "gui/general_headers.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>

#include "input/data_schema.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"

namespace elutra::gui {
namespace fs = std::filesystem;

namespace {

// A shared guard: it throws before any file is opened, so callers never see an empty file list.
std::vector<std::string> csv_files_or_fail(const fs::path& folder) {
    auto files = input::list_csv_files(folder);
    if (files.empty()) {
        throw ValueError("No CSV files were found in the selected folder.");
    }
    return files;
}

// A column cannot be the default signal if it is in the schema's excluded list, is an unnamed
// index column (the "Unnamed:" prefix), or is the chosen time header itself.
bool is_excluded_signal(const std::string& header, const std::string& time_header) {
    const bool excluded = std::find(input::EXCLUDED_COLUMNS.begin(), input::EXCLUDED_COLUMNS.end(), header) !=
                          input::EXCLUDED_COLUMNS.end();
    return excluded || header.starts_with("Unnamed:") || header == time_header;
}

// The raw header whose cleaned form is wanted; the later of two that clean alike.
std::string raw_header_for(const std::vector<std::string>& raw_headers, const std::string& wanted) {
    std::string found;
    // There is no break, so every raw header is checked and the last match wins. The result stays
    // empty when nothing matches.
    for (const auto& raw : raw_headers) {
        if (input::clean_header_name(raw) == wanted) {
            found = raw;
        }
    }
    return found;
}

}  // namespace

bool looks_like_time_header(const std::string& header) {
    std::string lower = header;
    // Each byte goes through unsigned char so std::tolower gets a valid value for non-ASCII bytes.
    // For example, "Retention TIME (min)" becomes "retention time (min)" and matches on "time".
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("time") != std::string::npos || lower.find("second") != std::string::npos ||
           lower.find("minute") != std::string::npos;
}

GeneralHeaderOptions collect_general_header_options(const fs::path& folder) {
    GeneralHeaderOptions options;
    for (const auto& file : csv_files_or_fail(folder)) {
        for (const auto& raw : io::read_csv_header(folder / file)) {
            const std::string header = input::clean_header_name(raw);
            // A linear search keeps the list unique and in first-seen order. For example, files
            // headed [Time, A] and [Time, B] yield [Time, A, B].
            if (std::find(options.headers.begin(), options.headers.end(), header) == options.headers.end()) {
                options.headers.push_back(header);
            }
        }
    }
    // With fewer than two distinct headers, no column is left over for the signal once the time
    // header is taken.
    if (options.headers.size() < 2) {
        throw ValueError("General mode requires at least two columns: time and signal.");
    }
    const auto time = std::find_if(options.headers.begin(), options.headers.end(), looks_like_time_header);
    // When no header names a time, the first header is used as time.
    options.time_header = time != options.headers.end() ? *time : options.headers.front();

    const auto signal = std::find_if(options.headers.begin(), options.headers.end(), [&](const std::string& header) {
        return !is_excluded_signal(header, options.time_header);
    });
    if (signal != options.headers.end()) {
        options.signal_header = *signal;
    } else {
        // This runs when every other header is excluded. The search always succeeds, because the
        // headers are unique and there are at least two, so one differs from the time header.
        options.signal_header = *std::find_if(options.headers.begin(), options.headers.end(),
                                              [&](const std::string& header) { return header != options.time_header; });
    }
    return options;
}

std::pair<std::string, std::string> detect_general_headers(const fs::path& folder) {
    auto options = collect_general_header_options(folder);
    return {std::move(options.time_header), std::move(options.signal_header)};
}

model::TimeWindow detect_general_window_bounds(const fs::path& folder, const std::string& time_header) {
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const auto& file : csv_files_or_fail(folder)) {
        const io::CsvTable table = io::read_csv(folder / file);
        const std::string raw = raw_header_for(table.names(), time_header);
        // Files whose header row lacks the wanted column are skipped rather than failing the whole
        // scan.
        const io::CsvColumn* column = raw.empty() ? nullptr : table.find(raw);
        if (column == nullptr) {
            continue;
        }
        for (std::size_t row = 0; row < table.row_count; ++row) {
            // Text cells are parsed one by one. A cell that does not parse becomes NaN and is
            // skipped below, like a NaN already in a numeric column.
            const double value = column->is_text ? io::parse_number_cell(column->texts[row]).value_or(NAN)
                                                 : column->numbers[row];
            if (std::isnan(value)) {
                continue;
            }
            minimum = std::min(minimum, value);
            maximum = std::max(maximum, value);
            any = true;
        }
    }
    // any stays false when no file had the column or no cell held a number.
    if (!any) {
        throw ValueError("Could not calculate window bounds for time header '" + time_header + "'.");
    }
    // For example, one file with times 0.5 to 40 and another with 1 to 55 give the window {0.5,
    // 55}.
    return {minimum, maximum};
}

}  // namespace elutra::gui
