// The audit of a batch run says per peak how far it can be trusted: the fit's residual, its
// signal-to-noise ratio and the flags for a low S/N, a fit with neighbouring peaks and a
// parameter held at its bound.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/bounded_fit.hpp"
#include "driver_fixture.hpp"
#include "integration/batch_run.hpp"
#include "io/json.hpp"
#include "io/number_text.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;
using testing::TempFolder;

struct Peak {
    double centre;
    double height;
    double sigma = 0.1;
};

// Rows every 0.02 min from 0 to 40 min on a baseline of 5 with normal noise of deviation 2;
// Gaussian peaks (centre, height, sigma in min) on six traces.
std::string noisy_sample_csv() {
    const std::vector<std::pair<std::string, std::vector<Peak>>> traces = {
        {"744.0", {{15.0, 1000.0}}},                   // the standard: S/N near 500
        {"1302.0", {{25.0, 800.0}}},                   // GDGT-0
        {"1300.0", {{27.0, 600.0}, {27.35, 400.0}}},   // GDGT-1 and its isomer, overlapping
        {"1298.0", {{30.0, 18.0}}},                    // GDGT-2 near the noise: S/N near 9
        {"1296.0", {{32.0, 600.0}, {32.2, 400.0}}},    // GDGT-3 with a shoulder too close to detect
        {"1292.0", {{34.0, 600.0, 0.01}}}};            // GDGT-4, a spike narrower than the sampling
    std::mt19937 generator(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::string text = "RT (min)";
    for (const auto& trace : traces) text += "," + trace.first;
    text += '\n';
    for (int i = 0; i <= 2000; ++i) {
        const double t = i * 0.02;
        text += io::format_double(t);
        for (const auto& trace : traces) {
            double y = 5.0 + noise(generator);
            for (const auto& [centre, height, sigma] : trace.second) {
                const double z = (t - centre) / sigma;
                y += height * std::exp(-0.5 * z * z);
            }
            text += "," + io::format_double(y);
        }
        text += '\n';
    }
    return text;
}

// The isomer 0.35 min after GDGT-1, each taken only within 0.1 min of its time, GDGT-3 and GDGT-4.
model::Method audit_method() {
    model::Method method = testing::gdgt2_method();
    for (auto& compound : method.compounds) {
        if (compound.trace == "1300") compound.tolerance = 0.1;
        if (compound.name == "GDGT-1b") compound.rt = 27.35;
    }
    method.compounds.push_back({"GDGT-3", "isoGDGTs", "1296", 32.0, 0.1});
    method.compounds.push_back({"GDGT-4", "isoGDGTs", "1292", 34.0, 0.1});
    return method;
}

// One peak's entry of a sample's audit: its numbers (NaN when missing) and its flags.
class PeakAudit {
public:
    PeakAudit(const io::JsonDocument& audit, const char* group, const char* compound) {
        const io::JsonValue& groups = audit["Groups"];
        if (groups.HasMember(group) && groups[group].HasMember(compound) && groups[group][compound].HasMember("Peaks")) {
            _peak = &groups[group][compound]["Peaks"][0];
        }
        EXPECT_NE(_peak, nullptr) << group << " / " << compound << " has no peak: " << io::to_json_text(audit, 2);
    }
    [[nodiscard]] double number(const char* key) const {
        return _peak != nullptr && (*_peak)[key].IsNumber() ? (*_peak)[key].GetDouble() : std::nan("");
    }
    [[nodiscard]] std::vector<std::string> flags() const {
        std::vector<std::string> flags;
        if (_peak != nullptr) {
            for (const auto& flag : (*_peak)["Flags"].GetArray()) flags.emplace_back(flag.GetString());
        }
        return flags;
    }

private:
    const io::JsonValue* _peak = nullptr;
};

TEST(BatchAudit, EveryPeakCarriesItsResidualSignalToNoiseAndFlags) {
    TempFolder folder;
    folder.write("S1.csv", noisy_sample_csv());
    std::ostringstream out;
    const BatchResult result = integrate_with_method(audit_method(), folder.path().string(), {.out = &out});
    ASSERT_TRUE(result.complete()) << out.str();

    const io::JsonDocument audit = io::read_json_file(folder / "Output_Elutra" / "Audit" / "S1.json");
    // The tall peaks: the noise of 2 leaves them far above any quality limit, and a Gaussian fits
    // them to about the noise.
    for (const auto& [group, compound, height] : {std::tuple{"Reference", "Standard", 1000.0},
                                                  std::tuple{"isoGDGTs", "GDGT-0", 800.0}}) {
        const PeakAudit tall(audit, group, compound);
        EXPECT_NEAR(tall.number("S/N"), height / 2.0, 0.3 * height / 2.0) << compound;
        EXPECT_GT(tall.number("Fit Residual (RMS)"), 0.5) << compound;
        EXPECT_LT(tall.number("Fit Residual (RMS)"), 6.0) << compound;
        EXPECT_THAT(tall.flags(), Not(Contains("low S/N"))) << compound;
        EXPECT_THAT(tall.flags(), Not(Contains("parameter at a bound"))) << compound;
    }
    const PeakAudit faint(audit, "isoGDGTs", "GDGT-2");
    EXPECT_GT(faint.number("S/N"), 3.0);
    EXPECT_LT(faint.number("S/N"), 10.0);
    EXPECT_THAT(faint.flags(), Contains("low S/N"));
    // 0.35 min apart at a sigma of 0.1 min: each is fitted together with the other.
    for (const char* compound : {"GDGT-1", "GDGT-1b"}) {
        const PeakAudit merged(audit, "isoGDGTs", compound);
        EXPECT_THAT(merged.flags(), Contains("fitted with neighbouring peaks")) << compound;
        EXPECT_TRUE(std::isfinite(merged.number("Fit Residual (RMS)"))) << compound;
    }
    // No single peak shape fits a peak with an undetected shoulder: its residual is many times the noise.
    const PeakAudit shouldered(audit, "isoGDGTs", "GDGT-3");
    EXPECT_GT(shouldered.number("Fit Residual (RMS)"), 10.0);
    // A spike narrower than the sampling holds the fitted width at its smallest allowed value.
    const PeakAudit spike(audit, "isoGDGTs", "GDGT-4");
    EXPECT_THAT(spike.flags(), Contains("parameter at a bound"));
}

TEST(BatchAudit, AParameterCountsAsAtItsBoundOnlyWithinAMillionthOfTheSpan) {
    const std::vector<double> lower{0.0, 9.0, 0.5};
    const std::vector<double> upper{100.0, 11.0, 2.0};
    const struct {
        std::vector<double> values;
        bool at_bound;
    } cases[] = {{{50.0, 10.0, 1.0}, false},
                 {{0.0, 10.0, 1.0}, true},            // an amplitude held at zero
                 {{50.0, 11.0, 1.0}, true},           // the centre at the end of its range
                 {{50.0, 10.0, 2.0 - 1e-7}, true},    // within a millionth of the width's span
                 {{50.0, 10.0, 2.0 - 1e-4}, false},   // close, but the data decided it
                 {{50.0, 9.0 + 1e-3, 0.5 + 1e-3}, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(analysis::at_a_bound(c.values, lower, upper), c.at_bound)
            << c.values[0] << ", " << c.values[1] << ", " << c.values[2];
    }
}

}  // namespace
}  // namespace elutra::integration
