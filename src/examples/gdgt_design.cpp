#include "examples/gdgt_design.hpp"

#include <cmath>

#include <fmt/format.h>

namespace elutra::examples {
namespace {

// One compound of the typical run: trace, retention time in the first run, width and
// a typical height in counts. Multi-compound traces list their peaks in elution order,
// at least five widths apart so that each can be picked on its own.
struct CompoundPlan {
    const char* compound;
    const char* trace;
    double center;
    double sigma;
    double height;
};

constexpr CompoundPlan compound_plan[] = {
    {"Standard", "744", 18.6, 0.090, 4.0e5},
    // isoGDGTs, window 0-35 min
    {"GDGT-0", "1302", 24.0, 0.100, 1.4e6},
    {"GDGT-1", "1300", 24.9, 0.100, 2.2e5},
    {"GDGT-2", "1298", 25.7, 0.100, 1.6e5},
    {"GDGT-3", "1296", 26.4, 0.105, 6.0e4},
    {"GDGT-4", "1292", 27.2, 0.105, 1.8e6},
    {"GDGT-4'", "1292", 28.0, 0.105, 9.0e4},
    // brGDGTs, window 20-55 min
    {"IIIa", "1050", 31.0, 0.110, 3.0e5},
    {"IIIa''", "1050", 31.7, 0.110, 4.0e4},
    {"IIIa'", "1050", 32.5, 0.110, 1.5e5},
    {"IIIb", "1048", 33.6, 0.110, 4.0e4},
    {"IIIb'", "1048", 34.3, 0.110, 2.5e4},
    {"IIIc", "1046", 35.6, 0.115, 2.2e4},
    {"IIIc'", "1046", 36.3, 0.115, 2.0e4},
    {"IIa", "1036", 37.5, 0.115, 4.5e5},
    {"IIa'", "1036", 38.3, 0.115, 2.2e5},
    {"IIb", "1034", 39.4, 0.115, 8.0e4},
    {"IIb'", "1034", 40.1, 0.115, 4.0e4},
    {"IIc", "1032", 41.2, 0.120, 3.0e4},
    {"IIc'", "1032", 41.9, 0.120, 2.0e4},
    {"Ia", "1022", 43.5, 0.120, 7.0e5},
    {"Ib", "1020", 45.0, 0.120, 9.0e4},
    {"Ic", "1018", 46.6, 0.125, 3.0e4},
    // OH-GDGTs, window 35-50 min, on the isoGDGT traces but later than every isoGDGT
    {"OH-GDGT-0", "1300", 38.2, 0.110, 8.0e4},
    {"OH-GDGT-1", "1298", 39.4, 0.110, 5.0e4},
    {"2OH-GDGT-0", "1298", 41.0, 0.110, 3.0e4},
    {"OH-GDGT-2", "1296", 40.2, 0.110, 2.5e4},
};

// Mild tailing, as APCI-MS peaks of these lipids show.
constexpr double tailing = 0.8;
constexpr std::uint32_t seed = 744;

}  // namespace

const std::vector<MsTrace>& gdgt_traces() {
    // [M+H]+ of the standard and the GDGTs as a quadrupole reports them (1/20 m/z).
    static const std::vector<MsTrace> traces = {
        {"744", 14876},  {"1018", 20360}, {"1020", 20400}, {"1022", 20440}, {"1032", 20640},
        {"1034", 20680}, {"1036", 20720}, {"1046", 20920}, {"1048", 20960}, {"1050", 21000},
        {"1292", 25846}, {"1296", 25926}, {"1298", 25966}, {"1300", 26006}, {"1302", 26046},
    };
    return traces;
}

const std::vector<double>& gdgt_run_shifts() {
    static const std::vector<double> shifts = {0.0, 0.14, -0.09, 0.22, 0.06};
    return shifts;
}

std::vector<SyntheticSample> gdgt_samples() {
    NormalNoise random(seed);
    std::vector<SyntheticSample> samples;
    for (std::size_t s = 0; s < gdgt_run_shifts().size(); ++s) {
        SyntheticSample sample{fmt::format("S{:02}", s + 1), gdgt_run_shifts()[s], {}};
        // Extracts differ in amount and composition; the internal standard is spiked the same
        // way into each, so only its injection varies.
        const double extract_amount = std::exp(random.normal(0.0, 0.25));
        for (const CompoundPlan& plan : compound_plan) {
            const bool standard = plan.compound == std::string_view("Standard");
            const double abundance = standard ? std::exp(random.normal(0.0, 0.05))
                                              : extract_amount * std::exp(random.normal(0.0, 0.2));
            sample.peaks.push_back({plan.compound, plan.trace, plan.height * abundance,
                                    plan.center + sample.retention_shift + random.normal(0.0, 0.008),
                                    plan.sigma * (1.0 + random.normal(0.0, 0.03)), tailing});
        }
        samples.push_back(std::move(sample));
    }
    return samples;
}

}  // namespace elutra::examples
