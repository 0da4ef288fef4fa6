/*
 * Turns quantified peaks into stored records and collects them per compound. IntegratedPeaks and
 * PeakResults keep key-and-value pairs in a vector, so insertion order is kept and lookups are
 * linear. collect_peak_data matches each trace's peaks, ordered by time, to that trace's
 * compounds, and _append_peak_data adds one value to every column of the compound's record.
 * peak_record_json writes a record as a JSON object.
 */
#include "analysis/peak_records.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace elutra::analysis {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A linear scan comparing each entry's first member with the key. It works on const and non-const
// containers alike.
template <typename Entries, typename Key>
auto find_entry(Entries& entries, const Key& key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&key](const auto& entry) { return entry.first == key; });
}

// The allocator must belong to the document that will hold the returned value.
io::JsonValue number_list(const std::vector<double>& values, io::JsonAllocator& allocator) {
    io::JsonValue list(rapidjson::kArrayType);
    for (const double v : values) {
        list.PushBack(io::JsonValue(v), allocator);
    }
    return list;
}

io::JsonValue curve_list(const std::vector<std::vector<double>>& curves, io::JsonAllocator& allocator) {
    io::JsonValue list(rapidjson::kArrayType);
    for (const auto& curve : curves) {
        list.PushBack(number_list(curve, allocator), allocator);
    }
    return list;
}

}  // namespace

// Uncertainties are set only when the fit has them. The curves are stored as a time and value
// pair.
IntegratedPeak make_integrated_peak(std::string trace, double rt, const PeakFit& fit) {
    IntegratedPeak peak{std::move(trace), rt, fit.area, fit.model_type, {}, {}, {}};
    peak.params = FitParams{fit.params[0], fit.params[1], fit.params[2]};
    if (fit.uncertainties) {
        const auto& unc = *fit.uncertainties;
        peak.params_unc = FitParams{unc[0], unc[1], unc[2]};
    }
    peak.fit = std::pair{fit.curve_x, fit.curve_y};
    peak.quality = fit.quality;
    return peak;
}

IntegratedPeak make_no_peak(std::string trace, double rt) {
    // With no model type or params, _append_peak_data records this peak as absent, with NaN
    // parameters.
    return IntegratedPeak{std::move(trace), rt, 0.0, {}, {}, {}, {}};
}

IntegratedPeak make_failed_peak(std::string trace, double rt, const std::string& reason) {
    // The area is NaN and the model type is the prefix followed by the reason. Params stay empty,
    // so the recorded parameters are NaN while the type is kept.
    return IntegratedPeak{std::move(trace), rt, nan, std::string(fit_failed_prefix) + reason, {}, {}, {}};
}

void IntegratedPeaks::insert_or_assign(PeakKey key, IntegratedPeak peak) {
    const auto existing = find_entry(_entries, key);
    if (existing != _entries.end()) {
        // Replacing an entry keeps its place in the order.
        existing->second = std::move(peak);
    } else {
        _entries.emplace_back(std::move(key), std::move(peak));
    }
}

bool IntegratedPeaks::erase(const PeakKey& key) {
    const auto existing = find_entry(_entries, key);
    if (existing == _entries.end()) {
        return false;
    }
    _entries.erase(existing);
    return true;
}

void IntegratedPeaks::erase_trace(const std::string& trace) {
    // Removes every entry of that trace, whatever its key.
    std::erase_if(_entries, [&trace](const Entry& entry) { return entry.second.trace == trace; });
}

const IntegratedPeak* IntegratedPeaks::find(const PeakKey& key) const {
    const auto existing = find_entry(_entries, key);
    // The pointer refers into the vector and is invalidated by any later insertion or erasure.
    return existing == _entries.end() ? nullptr : &existing->second;
}

const PeakRecord* PeakResults::find(const std::string& compound) const {
    const auto existing = find_entry(_entries, compound);
    return existing == _entries.end() ? nullptr : &existing->second;
}

PeakRecord& PeakResults::record(const std::string& compound) {
    const auto existing = find_entry(_entries, compound);
    if (existing != _entries.end()) {
        return existing->second;
    }
    // A missing compound gets an empty record appended. The returned reference is invalidated by
    // the next append.
    return _entries.emplace_back(compound, PeakRecord{}).second;
}

void PeakResults::update(const PeakResults& other) {
    for (const auto& [compound, record] : other) {
        // Each compound from other replaces the whole record here. Compounds not yet present are
        // appended in other's order.
        this->record(compound) = record;
    }
}

void _append_peak_data(PeakResults& results, const std::string& compound,
                       const IntegratedPeak& entry) {
    PeakRecord& record = results.record(compound);
    record.area.push_back(entry.area);
    record.retention_time.push_back(entry.rt);
    // The entry counts as absent if either the model type or the params are missing. The type
    // falls back to the absent label only when the type itself is missing.
    const bool absent = !entry.model_type || !entry.params;
    record.model_type.push_back(entry.model_type.value_or(std::string(absent_label)));
    const FitParams params = absent ? FitParams{nan, nan, nan} : *entry.params;
    const FitParams unc = (absent || !entry.params_unc) ? FitParams{nan, nan, nan} : *entry.params_unc;
    record.amplitude.push_back(params.amplitude);
    record.center.push_back(params.center);
    record.width.push_back(params.width);
    record.amplitude_unc.push_back(unc.amplitude);
    record.center_unc.push_back(unc.center);
    record.width_unc.push_back(unc.width);
    // Every column gets exactly one value per call, so all columns of a record stay the same
    // length.
    record.fit_x.push_back(entry.fit ? entry.fit->first : std::vector<double>{});
    record.fit_y.push_back(entry.fit ? entry.fit->second : std::vector<double>{});
    record.quality.push_back(entry.quality);
}

PeakResults collect_peak_data(const IntegratedPeaks& integrated_peaks,
                              const TraceCompoundMap& gdgt_dict, std::ostream& out) {
    PeakResults results;
    for (const auto& [trace, compounds] : gdgt_dict) {
        // All stored peaks are scanned for each trace.
        std::vector<const IntegratedPeak*> matching;
        for (const auto& [key, peak] : integrated_peaks) {
            if (peak.trace == trace) {
                matching.push_back(&peak);
            }
        }
        // Peaks are ordered by retention time, and ties keep insertion order.
        std::stable_sort(matching.begin(), matching.end(),
                         [](const IntegratedPeak* a, const IntegratedPeak* b) { return a->rt < b->rt; });
        if (const auto* names = std::get_if<std::vector<std::string>>(&compounds)) {
            // With 3 compounds and 1 peak, this warning is printed once and the next one twice,
            // for the two unmatched compounds. Surplus peaks are ignored.
            if (matching.size() < names->size()) {
                out << "Warning: Fewer peaks found than expected for trace " << trace << '\n';
            }
            for (std::size_t i = 0; i < names->size(); ++i) {
                if (i < matching.size()) {
                    _append_peak_data(results, (*names)[i], *matching[i]);
                } else {
                    out << "Warning: Not enough peaks to match all compounds for trace " << trace
                        << '\n';
                }
            }
        } else if (!matching.empty()) {
            // A single compound takes the trace's earliest peak.
            _append_peak_data(results, std::get<std::string>(compounds), *matching.front());
        } else {
            out << "Warning: No peaks found for trace " << trace << '\n';
        }
    }
    return results;
}

io::JsonValue peak_record_json(const PeakRecord& record, io::JsonAllocator& allocator) {
    io::JsonValue object(rapidjson::kObjectType);
    // The JSON keys are the record's field names. The quality column is not written.
    io::add_member(object, "Area", number_list(record.area, allocator), allocator);
    io::add_member(object, "Retention Time", number_list(record.retention_time, allocator), allocator);
    io::JsonValue types(rapidjson::kArrayType);
    for (const auto& type : record.model_type) {
        types.PushBack(io::json_string(type, allocator), allocator);
    }
    io::add_member(object, "Model Type", std::move(types), allocator);
    io::JsonValue params(rapidjson::kObjectType);
    io::add_member(params, "Amplitude", number_list(record.amplitude, allocator), allocator);
    io::add_member(params, "Center", number_list(record.center, allocator), allocator);
    io::add_member(params, "Width", number_list(record.width, allocator), allocator);
    io::add_member(params, "Amplitude Unc", number_list(record.amplitude_unc, allocator), allocator);
    io::add_member(params, "Center Unc", number_list(record.center_unc, allocator), allocator);
    io::add_member(params, "Width Unc", number_list(record.width_unc, allocator), allocator);
    io::add_member(object, "Model Parameters", std::move(params), allocator);
    io::JsonValue fit(rapidjson::kObjectType);
    io::add_member(fit, "x", curve_list(record.fit_x, allocator), allocator);
    io::add_member(fit, "y", curve_list(record.fit_y, allocator), allocator);
    io::add_member(object, "Fit", std::move(fit), allocator);
    return object;
}

}  // namespace elutra::analysis
