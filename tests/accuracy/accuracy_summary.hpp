#pragma once
// The accuracy figures of a run, in the rows the benchmark reports: the median and
// worst area error per kind of peak, the peaks left blank, the retention-time error and
// the TEX86 error of the HPLC samples.

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "accuracy_runner.hpp"

namespace elutra::accuracy {

enum class Row { isolated_high_snr, isolated_low_snr, pairs, shoulders, tailed };
inline constexpr std::array<Row, 5> all_rows = {Row::isolated_high_snr, Row::isolated_low_snr, Row::pairs,
                                                Row::shoulders, Row::tailed};

std::string_view row_name(Row row);
Row row_of(const Measurement& measurement);

// Errors of the found peaks: the median of their magnitudes and the largest one with
// its sign; `missing` counts the peaks left blank.
struct ErrorSummary {
    std::size_t count = 0;
    std::size_t missing = 0;
    double median = std::nan("");
    double worst = std::nan("");
};

// Relative area errors of one mode's peaks in a row.
ErrorSummary area_summary(const std::vector<Measurement>& measurements, std::string_view mode, Row row);
// Retention-time errors in minutes of one mode's found peaks.
ErrorSummary retention_summary(const std::vector<Measurement>& measurements, std::string_view mode);
// TEX86 = (GDGT-2 + GDGT-3 + GDGT-4') / (GDGT-1 + GDGT-2 + GDGT-3 + GDGT-4') of every
// HPLC sample against the true areas' value; a sample with one of them blank is missing.
ErrorSummary tex86_summary(const std::vector<Measurement>& measurements);

// The figures as a Markdown table, for the log of a run.
std::string summary_table(const std::vector<Measurement>& measurements);

}  // namespace elutra::accuracy
