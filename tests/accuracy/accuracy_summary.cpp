/*
 * Turns the measurements of a run into the benchmark's figures. summarize reduces signed errors to
 * a count, the median magnitude and the signed worst. summarize_found keeps the measurements a
 * predicate selects and splits them into errors of found peaks and a count of blank ones.
 * area_summary, retention_summary and tex86_summary supply the selection and the error, and
 * summary_table walks modes and rows to format each summary as a Markdown row.
 */
#include "accuracy_summary.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include <fmt/format.h>

namespace elutra::accuracy {
namespace {

using examples::PeakKind;

// The order must match the Row enum, because row_name indexes this array by the enum's value.
constexpr std::array<std::string_view, 5> row_names = {"isolated S/N >= 20", "isolated S/N 10-20", "pairs",
                                                       "shoulders", "tailed"};
// This order fixes the order of the table's rows.
constexpr std::array<std::string_view, 3> modes = {"HPLC", "General", "FID"};
const std::vector<std::string> tex86_compounds = {"GDGT-1", "GDGT-2", "GDGT-3", "GDGT-4'"};

// With no errors, median and worst stay NaN, which shown prints as "-". For an even count the
// median averages the two middle magnitudes: {0.01, 0.02, 0.03, 0.04} gives middle 2 and 0.5 *
// (0.02 + 0.03) = 0.025.
ErrorSummary summarize(std::vector<double> errors, std::size_t missing) {
    ErrorSummary summary{errors.size(), missing};
    if (errors.empty()) {
        return summary;
    }
    const auto by_magnitude = [](double a, double b) { return std::abs(a) < std::abs(b); };
    // The worst keeps its sign: {-0.03, 0.02} gives -0.03. Of equal magnitudes, the first one
    // found is kept.
    summary.worst = *std::max_element(errors.begin(), errors.end(), by_magnitude);
    std::vector<double> magnitudes(errors.size());
    std::transform(errors.begin(), errors.end(), magnitudes.begin(), [](double e) { return std::abs(e); });
    std::sort(magnitudes.begin(), magnitudes.end());
    const std::size_t middle = magnitudes.size() / 2;
    summary.median = magnitudes.size() % 2 == 1 ? magnitudes[middle] : 0.5 * (magnitudes[middle - 1] + magnitudes[middle]);
    return summary;
}

ErrorSummary summarize_found(const std::vector<Measurement>& measurements,
                             const std::function<bool(const Measurement&)>& selected,
                             const std::function<double(const Measurement&)>& error) {
    std::vector<double> errors;
    std::size_t missing = 0;
    for (const Measurement& m : measurements) {
        if (!selected(m)) {
            continue;
        }
        // A peak whose area is NaN or not positive counts as blank, and its error is never
        // computed.
        if (m.found()) {
            errors.push_back(error(m));
        } else {
            ++missing;
        }
    }
    return summarize(std::move(errors), missing);
}

// A figure for the table: "-" when there is none, percent for area errors.
std::string shown(double value, bool sign, bool percent) {
    if (std::isnan(value)) {
        return "-";
    }
    // For example, 0.0345 as a signed percent gives "+3.45 %", and a retention error of -0.0123
    // gives "-0.0123".
    const double scaled = percent ? 100.0 * value : value;
    const std::string text = sign ? fmt::format("{:+.{}f}", scaled, percent ? 2 : 4)
                                  : fmt::format("{:.{}f}", scaled, percent ? 2 : 4);
    return percent ? text + " %" : text;
}

}  // namespace

std::string_view row_name(Row row) { return row_names.at(static_cast<std::size_t>(row)); }

Row row_of(const Measurement& measurement) {
    switch (measurement.kind) {
        case PeakKind::pair:
            return Row::pairs;
        case PeakKind::shoulder:
            return Row::shoulders;
        case PeakKind::tailed:
            return Row::tailed;
        case PeakKind::isolated:
            break;
    }
    // An isolated peak at S/N exactly 20 falls in the high row.
    return measurement.snr >= 20.0 ? Row::isolated_high_snr : Row::isolated_low_snr;
}

ErrorSummary area_summary(const std::vector<Measurement>& measurements, std::string_view mode, Row row) {
    return summarize_found(
        measurements, [&](const Measurement& m) { return m.mode == mode && row_of(m) == row; },
        [](const Measurement& m) { return m.area_error(); });
}

ErrorSummary retention_summary(const std::vector<Measurement>& measurements, std::string_view mode) {
    // Only peaks with a finite retention time are selected, but one without a positive area still
    // counts as blank.
    return summarize_found(
        measurements, [&](const Measurement& m) { return m.mode == mode && std::isfinite(m.rt); },
        [](const Measurement& m) { return m.rt - m.expected_rt; });
}

// Errors are reported index minus true index, one per HPLC sample.
ErrorSummary tex86_summary(const std::vector<Measurement>& measurements) {
    // sample -> compound -> (true area, reported area)
    std::map<std::string, std::map<std::string, std::pair<double, double>>> areas;
    for (const Measurement& m : measurements) {
        if (m.mode == "HPLC" && std::count(tex86_compounds.begin(), tex86_compounds.end(), m.compound) > 0) {
            // A later measurement of the same sample and compound overwrites an earlier one, and a
            // blank area is stored as NaN.
            areas[m.sample][m.compound] = {m.true_area, m.found() ? m.area : std::nan("")};
        }
    }
    std::vector<double> errors;
    std::size_t missing = 0;
    for (const auto& [sample, compounds] : areas) {
        // at() throws if a sample lacks any of the four compounds.
        const auto index = [&compounds = compounds](auto area_of) {
            const auto get = [&](const char* name) { return area_of(compounds.at(name)); };
            const double upper = get("GDGT-2") + get("GDGT-3") + get("GDGT-4'");
            return upper / (get("GDGT-1") + upper);
        };
        // A NaN in any of the four reported areas makes the index NaN, so the sample counts as
        // missing.
        const double reported = index([](const auto& entry) { return entry.second; });
        if (std::isnan(reported)) {
            ++missing;
        } else {
            errors.push_back(reported - index([](const auto& entry) { return entry.first; }));
        }
    }
    return summarize(std::move(errors), missing);
}

std::string summary_table(const std::vector<Measurement>& measurements) {
    std::string table = "| mode | row | peaks | median abs error | worst | blank |\n|---|---|---|---|---|---|\n";
    for (std::string_view mode : modes) {
        for (Row row : all_rows) {
            const ErrorSummary s = area_summary(measurements, mode, row);
            // Rows with neither found nor blank peaks are left out of the table.
            if (s.count + s.missing > 0) {
                fmt::format_to(std::back_inserter(table), "| {} | {} | {} | {} | {} | {} |\n", mode, row_name(row),
                               s.count + s.missing, shown(s.median, false, true), shown(s.worst, true, true), s.missing);
            }
        }
        const ErrorSummary rt = retention_summary(measurements, mode);
        // The retention row shows only the found count and leaves the blank column empty.
        fmt::format_to(std::back_inserter(table), "| {} | RT error (min) | {} | {} | {} | |\n", mode, rt.count,
                       shown(rt.median, false, false), shown(rt.worst, true, false));
    }
    const ErrorSummary tex86 = tex86_summary(measurements);
    fmt::format_to(std::back_inserter(table), "| HPLC | TEX86 error | {} | {} | {} | {} |\n",
                   tex86.count + tex86.missing, shown(tex86.median, false, false), shown(tex86.worst, true, false),
                   tex86.missing);
    return table;
}

}  // namespace elutra::accuracy
