#pragma once
// Per-peak entries of an analysis window and the per-compound result records built from them.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "analysis/peak_fit.hpp"
#include "io/json.hpp"

namespace elutra::analysis {

// (subplot position, peak position) for a selected peak; (subplot position, "nopeak-N") for a marker.
struct PeakKey {
    std::size_t subplot = 0;
    std::variant<std::size_t, std::string> peak;

    friend bool operator==(const PeakKey&, const PeakKey&) = default;
};

struct FitParams {
    double amplitude = 0.0;
    double center = 0.0;
    double width = 0.0;
};

// One selected peak or "No peak" marker. The window keeps the drawing handles beside it.
struct IntegratedPeak {
    std::string trace;
    double rt = 0.0;    // minutes
    double area = 0.0;  // 0 for a marker
    std::optional<std::string> model_type;       // absent for a marker; the reason for a failed fit
    std::optional<FitParams> params;             // absent for a marker
    std::optional<FitParams> params_unc;         // absent when the model has no uncertainties
    std::optional<std::pair<std::vector<double>, std::vector<double>>> fit;  // drawn curve x, y
    FitQuality quality;                          // defaults for a marker or a failed fit
};

// The entry for a quantified peak at time rt.
IntegratedPeak make_integrated_peak(std::string trace, double rt, const PeakFit& fit);
// The entry for a "No peak" marker at time rt.
IntegratedPeak make_no_peak(std::string trace, double rt);
// The entry for a peak whose fit failed: no area (NaN), and a model type that says why.
IntegratedPeak make_failed_peak(std::string trace, double rt, const std::string& reason);

inline constexpr std::string_view fit_failed_prefix = "Fit failed: ";

// Entries in order of creation; replacing an entry keeps its place.
class IntegratedPeaks {
public:
    using Entry = std::pair<PeakKey, IntegratedPeak>;

    void insert_or_assign(PeakKey key, IntegratedPeak peak);
    // True when an entry was removed.
    bool erase(const PeakKey& key);
    // Removes every entry of the given trace.
    void erase_trace(const std::string& trace);
    [[nodiscard]] const IntegratedPeak* find(const PeakKey& key) const;
    [[nodiscard]] std::size_t size() const { return _entries.size(); }
    [[nodiscard]] bool empty() const { return _entries.empty(); }
    void clear() { _entries.clear(); }
    [[nodiscard]] auto begin() const { return _entries.begin(); }
    [[nodiscard]] auto end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
};

// One compound's results, one element per assigned peak.
struct PeakRecord {
    std::vector<double> area;
    std::vector<double> retention_time;
    std::vector<std::string> model_type;
    std::vector<double> amplitude, center, width;
    std::vector<double> amplitude_unc, center_unc, width_unc;
    std::vector<std::vector<double>> fit_x, fit_y;
    // Kept for the audit only: the record file does not hold it, so a record read back has none.
    std::vector<FitQuality> quality;

    friend bool operator==(const PeakRecord&, const PeakRecord&) = default;
};

// Compound name to record, in the order compounds first received a peak.
class PeakResults {
public:
    using Entry = std::pair<std::string, PeakRecord>;

    [[nodiscard]] const PeakRecord* find(const std::string& compound) const;
    // The compound's record, created empty at the end when missing.
    PeakRecord& record(const std::string& compound);
    // Writes every record of other into this map, replacing records of the same compound.
    void update(const PeakResults& other);
    [[nodiscard]] std::size_t size() const { return _entries.size(); }
    [[nodiscard]] bool empty() const { return _entries.empty(); }
    [[nodiscard]] auto begin() const { return _entries.begin(); }
    [[nodiscard]] auto end() const { return _entries.end(); }

private:
    std::vector<Entry> _entries;
};

// Appends one entry to the compound's record (created when missing). Markers give "Absent" with
// NaN parameters and empty fit sequences; missing uncertainties give NaN.
void _append_peak_data(PeakResults& results, const std::string& compound, const IntegratedPeak& entry);

// Assigns every trace's entries, in retention order, to its compounds and builds the records.
// The three shortage warnings go to `out` (standard output in the window).
PeakResults collect_peak_data(const IntegratedPeaks& integrated_peaks,
                              const TraceCompoundMap& gdgt_dict, std::ostream& out);

// The record as a JSON object with the keys "Area", "Retention Time", "Model Type",
// "Model Parameters" and "Fit".
io::JsonValue peak_record_json(const PeakRecord& record, io::JsonAllocator& allocator);

}  // namespace elutra::analysis
