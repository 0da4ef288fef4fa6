#pragma once
// The FID run data (`data_dict`): every sample of an FID folder with its metadata, raw chromatogram
// and, once integrated, its peak results; plus the run's label set. It is the in-memory form of the
// result file "FID_output.json" and converts to and from that file's JSON.
//
// JSON layout (keys in this order; every map keeps insertion order):
//
//   {
//     "Samples": {
//       "<sample name>": {
//         "Metadata": { "<key>": "<text>", "<section>": { "<key>": "<text>", ... }, ... },
//         "Raw Data": { "<time column>": [numbers], "<signal column>": [numbers] },
//         "Processed Data": {                        (only once the sample is integrated)
//           "<label>": {                             automatic result, see PeakResult
//             "Peak Area - best fit": n,             (absent in manual results)
//             "Peak Area - median": n, "Peak Area - mean": n,
//             "Peak Area - standard deviation": n,
//             "Peak Area - number of ensemble members": 100,
//             "Model Parameters": { FitCandidate, see fit_candidate.hpp },
//             "Retention Time": n },
//           "<label>": [NaN],                        missing peak, automatic run
//           "<label>": {"Values": [NaN]}             missing peak, manual run
//         },
//         "<other key>": any JSON                    kept as read (e.g. "cluster")
//       }, ...
//     },
//     "Integration Metadata": {                      (absent until a driver sets it)
//       "peak dictionary": {"<label>": minutes, ...}  or  ["<label>", ...] (stored label list),
//       "x limits": [x0, x1],                        (stored label list only)
//       "time_column": "<name>", "signal_column": "<name>"
//     }
//   }
//
// Non-finite numbers are the bare tokens NaN, Infinity and -Infinity.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fid/fit_candidate.hpp"
#include "fid/ordered_map.hpp"
#include "io/json.hpp"

namespace elutra::fid {

// A metadata section: key to text.
using MetadataSection = OrderedMap<std::string>;
// The metadata block of an export: names to text values or to sections.
using Metadata = OrderedMap<std::variant<std::string, MetadataSection>>;

// One named column of numbers.
struct Column {
    std::string name;
    std::vector<double> values;

    friend bool operator==(const Column&, const Column&) = default;
};

// The raw chromatogram: the time column and the signal column (one column when both are the same
// header), each one value per data row in file order, NaN for cells that are not numbers.
struct RawData {
    std::vector<Column> columns;

    // The values of the column with that name; KeyError when there is none.
    [[nodiscard]] const std::vector<double>& column(std::string_view name) const;
    [[nodiscard]] std::vector<double>& column(std::string_view name);

    friend bool operator==(const RawData&, const RawData&) = default;
};

// The results of one integrated peak.
struct PeakResult {
    std::optional<double> best_fit_area;  // automatic run only: "Peak Area - best fit"
    double median_area = 0.0;             // "Peak Area - median"
    double mean_area = 0.0;               // "Peak Area - mean"
    double standard_deviation = 0.0;      // "Peak Area - standard deviation" (divisor N - 1)
    long long ensemble_members = 0;       // "Peak Area - number of ensemble members"
    FitCandidate model;                   // "Model Parameters"
    double retention_time = 0.0;          // "Retention Time", minutes

    friend bool operator==(const PeakResult&, const PeakResult&) = default;
};

// A label whose peak was not found. The two runs mark it differently in the file.
struct MissingPeak {
    enum class Style {
        automatic,  // [NaN]
        manual,     // {"Values": [NaN]}
    };
    Style style = Style::automatic;

    friend bool operator==(const MissingPeak&, const MissingPeak&) = default;
};

using PeakEntry = std::variant<PeakResult, MissingPeak>;
using ProcessedData = OrderedMap<PeakEntry>;

struct SampleRecord {
    Metadata metadata;                            // "Metadata"
    RawData raw_data;                             // "Raw Data"
    std::optional<ProcessedData> processed_data;  // "Processed Data", once integrated
    // Any other key of a stored record, as compact JSON text, so that a rewrite keeps it.
    OrderedMap<std::string> other_entries;

    friend bool operator==(const SampleRecord&, const SampleRecord&) = default;
};

// "Integration Metadata": which peaks the run looks for, and under which column names.
struct IntegrationMetadata {
    // "peak dictionary": the labels in labelling order with their retention times (minutes). A
    // dictionary read from the stored label file has labels only; then retention_times is empty.
    std::vector<std::string> labels;
    std::vector<double> retention_times;
    std::optional<std::pair<double, double>> x_limits;  // "x limits", stored label list only
    std::optional<std::string> time_column;             // "time_column"
    std::optional<std::string> signal_column;           // "signal_column"

    // True when every label carries a retention time (the peak identification window's form).
    [[nodiscard]] bool has_retention_times() const noexcept {
        return retention_times.size() == labels.size();
    }

    friend bool operator==(const IntegrationMetadata&, const IntegrationMetadata&) = default;
};

struct RunData {
    OrderedMap<SampleRecord> samples;                         // "Samples"
    std::optional<IntegrationMetadata> integration_metadata;  // "Integration Metadata"

    friend bool operator==(const RunData&, const RunData&) = default;
};

// The JSON form described at the top of this file.
io::JsonValue to_json(const RunData& run_data, io::JsonAllocator& allocator);
io::JsonValue to_json(const FitCandidate& candidate, io::JsonAllocator& allocator);
io::JsonValue to_json(const PeakEntry& entry, io::JsonAllocator& allocator);
io::JsonValue to_json(const SampleRecord& record, io::JsonAllocator& allocator);

// Reads the JSON form back. Raw data columns may hold null for undefined values (read as NaN).
// ParseError naming the offending key when the layout does not fit.
RunData run_data_from_json(const io::JsonValue& json);
FitCandidate fit_candidate_from_json(const io::JsonValue& json);
SampleRecord sample_record_from_json(const io::JsonValue& json, std::string_view name);

}  // namespace elutra::fid
