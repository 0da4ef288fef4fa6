#pragma once
// Time and signal headers, and the time range, of a General (single-channel) folder.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/time_window.hpp"

namespace elutra::gui {

struct GeneralHeaderOptions {
    std::vector<std::string> headers;  // cleaned, unique, in order of first appearance
    std::string time_header;
    std::string signal_header;
};

// Whether a header names a time: contains "time", "second" or "minute" in any case.
bool looks_like_time_header(const std::string& header);

GeneralHeaderOptions collect_general_header_options(const std::filesystem::path& folder);
// (time header, signal header)
std::pair<std::string, std::string> detect_general_headers(const std::filesystem::path& folder);
// [minimum, maximum] of the time column over every file that has numbers in it.
model::TimeWindow detect_general_window_bounds(const std::filesystem::path& folder, const std::string& time_header);

}  // namespace elutra::gui
