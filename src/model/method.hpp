#pragma once
// A method: everything a run needs to integrate a folder again with no window and no questions —
// the mode, every setting of the mode's parameter table, the compound groups with their windows and,
// per compound, where its peak is expected (HPLC/General), or the FID labels with their times.
// Saved as a versioned JSON file that a person can also write by hand:
//
//   {
//     "schema_version": 1,
//     "mode": "HPLC",
//     "settings": {"peak_prominence": 2.0, ...},         // missing settings take their defaults
//     "normalization": {"reference_trace": "744", "reference_window": [10, 20],
//                       "reference_time": 15.02},           // HPLC, optional
//     "signal_column": "Signal",                           // General, optional
//     "groups": [{"name": "Reference", "window": [10, 20]}, ...],
//     "compounds": [{"name": "Standard", "group": "Reference", "trace": "744",
//                    "rt": 15.0, "tolerance": 0.25}, ...],
//     "labels": [{"name": "C16", "rt": 4.2}, ...]          // FID
//   }
//
//   const Method method = load_method("m.json");   // ValueError naming the field on any fault
//   save_method(method, "copy.json");

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/json.hpp"
#include "model/closed_sets.hpp"
#include "model/fid_parameters.hpp"
#include "model/gdgt_meta_set.hpp"
#include "model/peak_parameters.hpp"
#include "model/time_window.hpp"

namespace elutra::model {

inline constexpr int method_schema_version = 1;
// Minutes between a compound's expected time and a detected peak, when the method gives none.
inline constexpr double default_rt_tolerance = 0.25;

struct MethodGroup {
    std::string name;
    TimeWindow window;

    friend bool operator==(const MethodGroup&, const MethodGroup&) = default;
};

// One compound of a group: the trace that carries it and where its peak is expected.
struct MethodCompound {
    std::string name;
    std::string group;
    std::string trace;
    double rt = 0.0;  // minutes
    double tolerance = default_rt_tolerance;

    friend bool operator==(const MethodCompound&, const MethodCompound&) = default;
};

// An FID label and the time of its peak.
struct MethodLabel {
    std::string name;
    double rt = 0.0;

    friend bool operator==(const MethodLabel&, const MethodLabel&) = default;
};

// Retention-time alignment of an HPLC run on the tallest peak of a reference trace.
struct MethodNormalization {
    std::string reference_trace;
    std::optional<TimeWindow> reference_window;
    // Where the reference peak lay in the sample the picks came from, so a folder whose own first
    // sample elutes earlier or later is aligned to the picks; absent: to the folder's first sample.
    std::optional<double> reference_time;

    friend bool operator==(const MethodNormalization&, const MethodNormalization&) = default;
};

struct Method {
    Mode mode = Mode::hplc;
    PeakParameters peak_parameters;                    // HPLC and General
    FidParameters fid_parameters;                      // FID
    std::optional<MethodNormalization> normalization;  // HPLC only; absent: no alignment
    std::optional<std::string> signal_column;          // General only; absent: the first signal column
    std::vector<MethodGroup> groups;                   // HPLC/General, in run order
    std::vector<MethodCompound> compounds;             // HPLC/General, in elution order per trace
    std::vector<MethodLabel> labels;                   // FID, in label order
};

// How a run's outputs name the method that made them, so every output says how it was made.
struct MethodStamp {
    std::string path;  // the method file as given
    std::string hash;  // "sha256:" and the file's hash
    std::string elutra_version;
    std::string date;  // ISO 8601, UTC
};

// {"Method": {"Path", "Hash", "Schema Version"}, "Elutra Version", "Date"} added to object.
void add_method_stamp(io::JsonValue& object, const MethodStamp& stamp, io::JsonAllocator& allocator);

// Adds one run's entry, made by make_run, to the "Runs" list of a folder's method-run file (created
// when missing), and rewrites the file whole.
void append_method_run(const std::filesystem::path& file,
                       const std::function<io::JsonValue(io::JsonAllocator&)>& make_run);

// The groups and compounds as the integration driver takes them: one group per method group, its
// traces in the order their first compound appears.
GdgtMetaSet method_meta_set(const Method& method);

// Parses method text; `source` names it in every message ("Method file m.json: ...").
// ValueError naming the field for a missing or wrong value, an unknown key, a setting out of its
// range or a compound whose group is not declared; ParseError when the text is not JSON.
Method parse_method(std::string_view text, std::string_view source);
// FileNotFound when the file does not exist; otherwise as parse_method.
Method load_method(const std::filesystem::path& path);

// Every setting of the mode's table is written, so a file says exactly what a run used.
std::string method_text(const Method& method);
// Writes the file whole.
void save_method(const Method& method, const std::filesystem::path& path);

}  // namespace elutra::model
