#pragma once
// Known-truth data for measuring how exact the integrated areas are, in the three
// integration modes: an HPLC-MS folder on the GDGT ion traces (so TEX86 can be
// computed), a General single-channel CSV folder and a folder of GC-FID text exports.
// Every folder holds a truth file (examples/accuracy_truth.hpp) with the true area,
// apex, S/N, kind and integration window of each peak.
//
// The peaks are exponentially modified Gaussians (plain Gaussians when tau = 0) on
// curved, drifting baselines with a broad hump, and cover S/N 10 to 1000, close pairs
// 1 to 2 widths (FWHM) apart, shoulders of 2 to 5 % height, tailing up to tau/sigma 1.5
// and retention drift from sample to sample.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace elutra::examples {

// The rows the accuracy is reported in. The larger peak of a shoulder counts as a pair.
enum class PeakKind { isolated, pair, shoulder, tailed };

std::string_view kind_name(PeakKind kind);
PeakKind kind_from_name(std::string_view name);

struct AccuracyPeak {
    std::string compound;
    std::string trace;
    PeakKind kind = PeakKind::isolated;
    double area = 0.0;    // signal x min, the exact integral
    double center = 0.0;  // minutes: the Gaussian's centre
    double sigma = 0.0;   // minutes
    double tau = 0.0;     // minutes: the exponential's time constant, 0 for a Gaussian

    [[nodiscard]] double value(double t) const;
    [[nodiscard]] double apex() const;
    [[nodiscard]] double height() const { return value(apex()); }
};

// One peak as the truth file holds it.
struct PeakTruth {
    AccuracyPeak peak;
    double retention_time = 0.0;  // the apex
    double snr = 0.0;             // apex height over the noise's standard deviation
    double window_start = 0.0;    // the true integration window: 99.99 % of the peak, cut
    double window_end = 0.0;      // where it crosses a close neighbour
};

struct AccuracySample {
    std::string name;
    double retention_shift = 0.0;  // minutes the whole run is late against the first sample
    std::vector<PeakTruth> peaks;  // in elution order within each trace
};

// One folder of a mode: its samples and how the runner must name its columns.
struct AccuracySet {
    std::string mode;  // "HPLC", "General" or "FID"
    std::vector<AccuracySample> samples;
};

enum class SetSize { small, full };

// The folders written inside dir.
inline constexpr std::string_view accuracy_hplc_folder = "hplc";
inline constexpr std::string_view accuracy_general_folder = "general";
inline constexpr std::string_view accuracy_fid_folder = "fid";

// Writes the three folders into dir (created when missing) with the same bytes for the
// same seed and size. A small set has 3 samples per mode, a full one 8 (FID 5).
std::vector<std::filesystem::path> make_accuracy_sets(const std::filesystem::path& dir, std::uint32_t seed,
                                                      SetSize size);

}  // namespace elutra::examples
