#include "examples/accuracy_sets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "examples/accuracy_truth.hpp"
#include "examples/normal_noise.hpp"
#include "examples/synthetic_trace.hpp"
#include "corvane/fixtures/fixture_writers.hpp"
#include "io/csv_writer.hpp"

namespace elutra::examples {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kind_names = {"isolated", "pair", "shoulder", "tailed"};
constexpr double fwhm_per_sigma = 2.3548200450309493;

// exp(x²)·erfc(x) for x > 0 without overflow: its asymptotic series beyond x = 25,
// where erfc itself underflows.
double scaled_erfc(double x) {
    if (x < 25.0) {
        return std::exp(x * x) * std::erfc(x);
    }
    const double inverse_square = 1.0 / (2.0 * x * x);
    return (1.0 - inverse_square + 3.0 * inverse_square * inverse_square) / (x * std::sqrt(std::numbers::pi));
}

// ---- the peaks' design ----------------------------------------------------------------

// A log-uniform draw between low and high: S/N and heights spread over decades.
double log_uniform(NormalNoise& random, double low, double high) {
    return low * std::pow(high / low, random.uniform());
}

double uniform(NormalNoise& random, double low, double high) { return low + (high - low) * random.uniform(); }

// What one compound is planned as; heights follow from the S/N and the trace's noise.
struct PeakPlan {
    std::string compound;
    std::string trace;
    PeakKind kind;
    double center;
    double sigma;
    double snr_low;
    double snr_high;
};

// The peak of a plan in one sample: its S/N drawn, tailing for the tailed kind.
AccuracyPeak draw_peak(const PeakPlan& plan, double shift, double noise_sd, NormalNoise& random) {
    AccuracyPeak peak{plan.compound, plan.trace, plan.kind, 1.0, plan.center + shift + random.normal(0.0, 0.004),
                      plan.sigma * (1.0 + random.normal(0.0, 0.03)), 0.0};
    if (plan.kind == PeakKind::tailed) {
        peak.tau = peak.sigma * uniform(random, 0.5, 1.5);
    }
    peak.area = log_uniform(random, plan.snr_low, plan.snr_high) * noise_sd / peak.height();
    return peak;
}

// A close neighbour of host, 1 to 2 FWHM later (or `spacing` FWHM, give or take the retention
// scatter of any peak); a shoulder has 2 to 10 % of its height, so both the smallest shoulders and
// those of 5 % or more (the ones held to the shoulder target) are drawn.
AccuracyPeak draw_neighbour(const AccuracyPeak& host, std::string compound, PeakKind kind,
                            std::optional<double> spacing, NormalNoise& random) {
    const double fwhm = fwhm_per_sigma * host.sigma;
    AccuracyPeak peak = host;
    peak.compound = std::move(compound);
    peak.kind = kind;
    const bool shoulder = kind == PeakKind::shoulder;
    peak.center = spacing ? host.center + fwhm * *spacing + random.normal(0.0, 0.004)
                          : host.center + fwhm * (shoulder ? uniform(random, 1.5, 2.0) : uniform(random, 1.0, 2.0));
    const double relative = shoulder ? uniform(random, 0.02, 0.10) : log_uniform(random, 0.5, 2.0);
    peak.area = host.area * relative;
    return peak;
}

// ---- windows and S/N --------------------------------------------------------------------

// The times holding 0.005 % and 99.995 % of the peak's area, from its cumulative integral.
std::pair<double, double> central_window(const AccuracyPeak& peak) {
    constexpr int steps = 8000;
    const double start = peak.center - 8.0 * peak.sigma;
    const double step = (16.0 * peak.sigma + 16.0 * peak.tau) / steps;
    double total = 0.0;
    double previous = peak.value(start);
    std::vector<double> cumulative(steps + 1, 0.0);
    for (int k = 1; k <= steps; ++k) {
        const double current = peak.value(start + k * step);
        total += 0.5 * (previous + current) * step;
        cumulative[static_cast<std::size_t>(k)] = total;
        previous = current;
    }
    const auto time_at = [&](double fraction) {
        const auto at = std::lower_bound(cumulative.begin(), cumulative.end(), fraction * total);
        return start + static_cast<double>(at - cumulative.begin()) * step;
    };
    return {time_at(0.00005), time_at(0.99995)};
}

// Where the earlier peak stops being the larger one, between the two apexes.
double crossing(const AccuracyPeak& earlier, const AccuracyPeak& later) {
    double low = earlier.apex();
    double high = later.apex();
    const auto excess = [&](double t) { return earlier.value(t) - later.value(t); };
    if (excess(low) <= 0.0 || excess(high) >= 0.0) {
        return 0.5 * (low + high);
    }
    for (int k = 0; k < 60; ++k) {
        const double middle = 0.5 * (low + high);
        (excess(middle) > 0.0 ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// The truth of a trace's peaks (given in elution order): apex, S/N and windows cut
// where overlapping neighbours cross.
std::vector<PeakTruth> trace_truth(const std::vector<AccuracyPeak>& peaks, double noise_sd) {
    std::vector<PeakTruth> truth;
    for (const AccuracyPeak& peak : peaks) {
        const auto [start, end] = central_window(peak);
        truth.push_back({peak, peak.apex(), peak.height() / noise_sd, start, end});
    }
    for (std::size_t k = 1; k < truth.size(); ++k) {
        if (truth[k - 1].window_end > truth[k].window_start) {
            const double cut = crossing(truth[k - 1].peak, truth[k].peak);
            truth[k - 1].window_end = cut;
            truth[k].window_start = cut;
        }
    }
    return truth;
}

// ---- the measured traces -----------------------------------------------------------------

// A curved, drifting baseline with a broad hump, drawn per trace and sample.
struct DriftingBaseline {
    Baseline polynomial;
    double hump_height = 0.0;
    double hump_center = 0.0;
    double hump_sigma = 1.0;

    [[nodiscard]] double at(double t) const {
        const double z = (t - hump_center) / hump_sigma;
        return polynomial.at(t) + hump_height * std::exp(-0.5 * z * z);
    }
};

// Over the run from start to end: an offset of `level`, a drift of up to 30 noise SDs
// per 10 min with curvature, and a hump of 5 to 40 noise SDs a few minutes wide.
DriftingBaseline draw_baseline(double start, double end, double level, double noise_sd, NormalNoise& random) {
    const double span = end - start;
    const double slope = uniform(random, -3.0, 3.0) * noise_sd;
    const double curvature = uniform(random, -20.0, 20.0) * noise_sd / (span * span);
    // Written around the run's start so the offset is the level there.
    Baseline polynomial{level - slope * start + curvature * start * start, slope - 2.0 * curvature * start, curvature};
    return {polynomial, uniform(random, 5.0, 40.0) * noise_sd, uniform(random, start + 0.2 * span, end - 0.2 * span),
            uniform(random, 0.08, 0.2) * span};
}

std::vector<double> measured_values(const std::vector<double>& times, const std::vector<PeakTruth>& peaks,
                                    const DriftingBaseline& baseline, double noise_sd, NormalNoise& random) {
    std::vector<double> values(times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        double clean = baseline.at(times[k]);
        for (const PeakTruth& truth : peaks) {
            clean += truth.peak.value(times[k]);
        }
        values[k] = random.normal(clean, noise_sd);
    }
    return values;
}

// One sample: the peaks of every trace drawn from the plans (neighbours follow their host),
// its measured traces returned by trace in the order of `traces`.
struct TraceDesign {
    std::string trace;
    double noise_sd;
    double level;
};

struct NeighbourPlan {
    std::string host;
    std::string compound;
    PeakKind kind;
    std::optional<double> spacing = std::nullopt;  // FWHM after the host in every sample; else drawn per sample
};

struct ModeDesign {
    std::vector<TraceDesign> traces;
    std::vector<PeakPlan> peaks;
    std::vector<NeighbourPlan> neighbours;
    double start;
    double end;
    double step;
    double max_shift;
};

struct DrawnSample {
    AccuracySample truth;
    std::vector<std::vector<double>> traces;
};

DrawnSample draw_sample(const ModeDesign& design, std::string name, double shift, const std::vector<double>& times,
                        NormalNoise& random) {
    DrawnSample sample{{std::move(name), shift, {}}, {}};
    for (const TraceDesign& trace : design.traces) {
        std::vector<AccuracyPeak> peaks;
        for (const PeakPlan& plan : design.peaks) {
            if (plan.trace != trace.trace) {
                continue;
            }
            peaks.push_back(draw_peak(plan, shift, trace.noise_sd, random));
            for (const NeighbourPlan& neighbour : design.neighbours) {
                if (neighbour.host == plan.compound) {
                    peaks.push_back(
                        draw_neighbour(peaks.back(), neighbour.compound, neighbour.kind, neighbour.spacing, random));
                }
            }
        }
        std::vector<PeakTruth> truth = trace_truth(peaks, trace.noise_sd);
        const DriftingBaseline baseline = draw_baseline(design.start, design.end, trace.level, trace.noise_sd, random);
        sample.traces.push_back(measured_values(times, truth, baseline, trace.noise_sd, random));
        sample.truth.peaks.insert(sample.truth.peaks.end(), truth.begin(), truth.end());
    }
    return sample;
}

std::vector<DrawnSample> draw_samples(const ModeDesign& design, std::string_view prefix, std::size_t count,
                                      const std::vector<double>& times, NormalNoise& random) {
    std::vector<DrawnSample> samples;
    for (std::size_t s = 0; s < count; ++s) {
        const double shift = s == 0 ? 0.0 : uniform(random, -design.max_shift, design.max_shift);
        samples.push_back(draw_sample(design, fmt::format("{}{:02}", prefix, s + 1), shift, times, random));
    }
    return samples;
}

AccuracySet truth_of(std::string mode, const std::vector<DrawnSample>& samples) {
    AccuracySet set{std::move(mode), {}};
    for (const DrawnSample& sample : samples) {
        set.samples.push_back(sample.truth);
    }
    return set;
}

std::vector<double> design_times(const ModeDesign& design) {
    return time_grid(design.start, design.step,
                     static_cast<std::size_t>(std::lround((design.end - design.start) / design.step)) + 1);
}

// ---- HPLC: the GDGT traces as the converter writes them -----------------------------------

const ModeDesign& hplc_design() {
    static const ModeDesign design{
        // Counts stay positive: the level is above the largest drift down.
        {{"744", 150.0, 20000.0},
         {"1022", 150.0, 20000.0},
         {"1036", 150.0, 20000.0},
         {"1050", 150.0, 20000.0},
         {"1292", 150.0, 20000.0},
         {"1296", 150.0, 20000.0},
         {"1298", 150.0, 20000.0},
         {"1300", 150.0, 20000.0},
         {"1302", 150.0, 20000.0}},
        {{"Standard", "744", PeakKind::isolated, 18.6, 0.090, 150.0, 400.0},
         {"GDGT-0", "1302", PeakKind::isolated, 24.0, 0.100, 300.0, 1000.0},
         {"GDGT-1", "1300", PeakKind::isolated, 24.9, 0.100, 40.0, 300.0},
         {"GDGT-2", "1298", PeakKind::isolated, 25.7, 0.100, 25.0, 200.0},
         {"GDGT-3", "1296", PeakKind::isolated, 26.4, 0.105, 10.0, 60.0},
         {"GDGT-4", "1292", PeakKind::tailed, 27.2, 0.105, 300.0, 1000.0},
         {"GDGT-4'", "1292", PeakKind::isolated, 28.4, 0.105, 15.0, 100.0},
         {"IIIa", "1050", PeakKind::pair, 31.0, 0.110, 50.0, 300.0},
         {"IIa", "1036", PeakKind::pair, 32.6, 0.115, 500.0, 1000.0},
         {"Ia", "1022", PeakKind::tailed, 34.2, 0.120, 30.0, 300.0}},
        {{"IIIa", "IIIa'", PeakKind::pair}, {"IIa", "IIa'", PeakKind::shoulder}},
        15.0,
        36.0,
        0.005,
        0.15};
    return design;
}

// A CSV file of the time column and the traces, with fixed decimals as the instruments write.
void write_csv(const fs::path& file, const std::vector<std::string>& header, const std::vector<double>& times,
               const std::vector<std::vector<double>>& traces, int value_decimals) {
    io::CsvWriter csv;
    csv.row(header);
    for (std::size_t k = 0; k < times.size(); ++k) {
        csv.field(fmt::format("{:.4f}", times[k]));
        for (const auto& trace : traces) {
            csv.field(fmt::format("{:.{}f}", trace[k], value_decimals));
        }
        csv.end_row();
    }
    corvane::fixtures::write_text(file, csv.text());
}

// The converter's layout: "RT (min)", then one column per ion trace, "744.0" and so on.
std::vector<std::string> hplc_header() {
    std::vector<std::string> header = {"RT (min)"};
    for (const TraceDesign& trace : hplc_design().traces) {
        header.push_back(trace.trace + ".0");
    }
    return header;
}

// ---- General: one UV channel ---------------------------------------------------------------

const ModeDesign& general_design() {
    static const ModeDesign design{
        {{"Signal", 0.05, 2.0}},
        {{"A", "Signal", PeakKind::isolated, 2.0, 0.050, 300.0, 1000.0},
         {"B", "Signal", PeakKind::isolated, 3.5, 0.055, 20.0, 100.0},
         {"C", "Signal", PeakKind::isolated, 5.0, 0.060, 10.0, 20.0},
         {"D", "Signal", PeakKind::pair, 6.5, 0.060, 40.0, 200.0},
         {"F", "Signal", PeakKind::pair, 8.5, 0.065, 500.0, 1000.0},
         {"H", "Signal", PeakKind::tailed, 10.5, 0.070, 50.0, 300.0},
         {"I", "Signal", PeakKind::isolated, 12.0, 0.075, 20.0, 60.0}},
        {{"D", "E", PeakKind::pair}, {"F", "G", PeakKind::shoulder}},
        0.0,
        14.0,
        0.005,
        0.05};
    return design;
}

// ---- FID: n-alkanes C15 to C30 with isoprenoid pairs, a shoulder, bleed and a hump -------

ModeDesign make_fid_design() {
    ModeDesign design{{{"Value (pA)", 0.03, 5.0}}, {}, {}, 5.0, 25.0, 0.002, 0.01};
    for (int n = 15; n <= 30; ++n) {
        const double i = n - 15;
        const bool tailed = n % 4 == 0;
        // Mostly S/N 20 to 1000; every fifth alkane is a trace compound at S/N 10 to 20.
        const bool trace_level = n % 5 == 1;
        design.peaks.push_back({"C" + std::to_string(n), "Value (pA)", tailed ? PeakKind::tailed : PeakKind::isolated,
                                6.0 + 1.15 * i, 0.012 + 0.0006 * i, trace_level ? 10.0 : 20.0,
                                trace_level ? 20.0 : 1000.0});
    }
    // The hosts of the neighbours count as pairs; a shoulder's host is tall enough for
    // the shoulder to reach S/N 10, a pair's low enough for its partner to stay within 1000.
    for (PeakPlan& plan : design.peaks) {
        if (plan.compound == "C17" || plan.compound == "C18" || plan.compound == "C25") {
            plan.kind = PeakKind::pair;
            const bool shoulder_host = plan.compound == "C25";
            plan.snr_low = shoulder_host ? 500.0 : 60.0;
            plan.snr_high = shoulder_host ? 1000.0 : 500.0;
        }
    }
    design.neighbours = {{"C17", "Pristane", PeakKind::pair},
                         {"C18", "Phytane", PeakKind::pair},
                         {"C25", "Shoulder", PeakKind::shoulder}};
    return design;
}

// A GC column elutes a pair at the same relative retention in every run, so a label made on one
// sample stays at its compound: the spacings are drawn once per set. (Drawn per sample, a partner
// moved by up to a peak width against its host from run to run, and its label fell on the host.)
ModeDesign draw_fid_design(NormalNoise& random) {
    ModeDesign design = make_fid_design();
    for (NeighbourPlan& neighbour : design.neighbours) {
        neighbour.spacing =
            neighbour.kind == PeakKind::shoulder ? uniform(random, 1.5, 2.0) : uniform(random, 1.0, 2.0);
    }
    return design;
}

void write_fid_export(const fs::path& file, const std::string& name, const std::vector<double>& times,
                      const std::vector<double>& picoamperes) {
    std::string text = fmt::format(
        "Sample Info:\nSample Name\t{}\nInstrument:\nDetector\tFID\nChromatogram Data:\nTime (min)\tValue (pA)\n", name);
    for (std::size_t k = 0; k < times.size(); ++k) {
        fmt::format_to(std::back_inserter(text), "{:.4f}\t{:.4f}\n", times[k], picoamperes[k]);
    }
    corvane::fixtures::write_text(file, text);
}

}  // namespace

std::string_view kind_name(PeakKind kind) { return kind_names.at(static_cast<std::size_t>(kind)); }

PeakKind kind_from_name(std::string_view name) {
    const auto at = std::find(kind_names.begin(), kind_names.end(), name);
    if (at == kind_names.end()) {
        throw std::invalid_argument(fmt::format("Unknown peak kind \"{}\".", name));
    }
    return static_cast<PeakKind>(at - kind_names.begin());
}

double AccuracyPeak::value(double t) const {
    const double z = (t - center) / sigma;
    if (tau <= 0.0) {
        return area / (sigma * std::sqrt(2.0 * std::numbers::pi)) * std::exp(-0.5 * z * z);
    }
    // The Gaussian convolved with exp(-t/tau)/tau, written with the scaled erfc so that
    // neither factor overflows far before the apex.
    const double x = (sigma / tau - z) / std::numbers::sqrt2;
    if (x > 0.0) {
        return area / (2.0 * tau) * std::exp(-0.5 * z * z) * scaled_erfc(x);
    }
    return area / (2.0 * tau) * std::exp(0.5 * (sigma / tau) * (sigma / tau) - (t - center) / tau) * std::erfc(x);
}

double AccuracyPeak::apex() const {
    // Bisection on the slope's sign: the curve rises up to its one maximum, which lies
    // between the centre and a tau later.
    const auto rising = [this](double t) { return value(t + 1e-7) > value(t - 1e-7); };
    double low = center - sigma;
    double high = center + sigma + tau;
    for (int k = 0; k < 60 && high - low > 1e-9; ++k) {
        const double middle = 0.5 * (low + high);
        (rising(middle) ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

std::vector<fs::path> make_accuracy_sets(const fs::path& dir, std::uint32_t seed, SetSize size) {
    const bool full = size == SetSize::full;
    NormalNoise random(seed);

    const fs::path hplc = dir / accuracy_hplc_folder;
    fs::create_directories(hplc);
    const std::vector<double> hplc_times = design_times(hplc_design());
    const auto hplc_samples = draw_samples(hplc_design(), "S", full ? 8 : 3, hplc_times, random);
    for (const DrawnSample& sample : hplc_samples) {
        write_csv(hplc / (sample.truth.name + ".csv"), hplc_header(), hplc_times, sample.traces, 1);
    }
    write_accuracy_truth(hplc, truth_of("HPLC", hplc_samples));

    const fs::path general = dir / accuracy_general_folder;
    fs::create_directories(general);
    const std::vector<double> general_times = design_times(general_design());
    const auto general_samples = draw_samples(general_design(), "run_", full ? 8 : 3, general_times, random);
    for (const DrawnSample& sample : general_samples) {
        write_csv(general / (sample.truth.name + ".csv"), {"Time (min)", "Signal"}, general_times, sample.traces, 5);
    }
    write_accuracy_truth(general, truth_of("General", general_samples));

    const fs::path fid = dir / accuracy_fid_folder;
    fs::create_directories(fid);
    const ModeDesign fid_design = draw_fid_design(random);
    const std::vector<double> fid_times = design_times(fid_design);
    const auto fid_samples = draw_samples(fid_design, "GC_", full ? 5 : 3, fid_times, random);
    for (const DrawnSample& sample : fid_samples) {
        write_fid_export(fid / (sample.truth.name + ".txt"), sample.truth.name, fid_times, sample.traces.front());
    }
    write_accuracy_truth(fid, truth_of("FID", fid_samples));
    return {hplc, general, fid};
}

}  // namespace elutra::examples
