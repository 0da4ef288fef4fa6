/*
 * Checks extents_overlap and find_neighborhood on synthetic chromatograms. Scene builds Gaussian
 * peaks, conditions the trace and finds its valleys, then searches outward from a chosen position.
 * The tests cover transitive chaining of overlapping peaks, the cap on how many neighbours are
 * gathered, fallback ranges, reading small positions as list places, input validation, and the
 * JSON-like diagnostic lines written through Diagnostics into a string stream.
 */
#include "analysis/neighborhood.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

#include "analysis/conditioning.hpp"
#include "io/error.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PeakShape;

// A conditioned trace of Gaussians (0.05 min wide, 0.01 min sampling) and its valleys.
struct Scene {
    // Holds the baseline-corrected signal and the detected peaks that every search reads.
    ConditionedTrace trace;
    // Valley samples between detected peaks, taken from y_bcorr, so they must be recomputed if the
    // trace changes.
    std::vector<std::size_t> valleys;

    // Samples n points from 0 min in 0.01 min steps, so the default 2000 covers 0 to 19.99 min.
    // Each centre becomes a peak of amplitude 100 and width 0.05 on a flat baseline of 5.0 with
    // noise 0.1, and the generator's fixed default seed keeps the peaks found the same on every
    // run.
    explicit Scene(const std::vector<double>& centres, std::size_t n = 2000) {
        std::vector<PeakShape> shapes;
        for (const double c : centres) {
            shapes.push_back({100.0, c, 0.05});
        }
        const auto c = testing::make_chromatogram(n, 0.0, 0.01, shapes, 5.0, 0.0, 0.1);
        trace = condition_trace(c.x, c.y, model::PeakParameters{});
        valleys = find_valleys(trace.y_bcorr, trace.peaks());
    }

    // place indexes the detected-peak list, not the samples; at() throws if fewer peaks were found
    // than the test assumes.
    [[nodiscard]] std::size_t peak(std::size_t place) const { return trace.peaks().at(place); }

    // Runs find_neighborhood on the scene's own arrays and default PeakParameters, so tests vary
    // only the start, the cap and the diagnostics.
    Neighborhood search(std::size_t poi, std::size_t cap = 10, const Diagnostics& diag = Diagnostics()) {
        return find_neighborhood(trace.x, trace.y_bcorr, trace.peak_properties,
                                                 valleys, poi, cap, model::PeakParameters{}, diag);
    }
};

// The cases show that touching endpoints count as overlapping, that reversed pairs such as {2, 1}
// are read as ranges whatever their order, and that containment counts; the second check requires
// the answer to be symmetric.
TEST(ExtentsOverlap, TouchingAndReversedIntervalsCount) {
    struct Case {
        TimeRange a, b;
        bool overlap;
    };
    for (const auto& c : std::vector<Case>{{{1, 2}, {2, 3}, true},
                                           {{1, 2}, {2.0001, 3}, false},
                                           {{2, 1}, {3, 1.5}, true},
                                           {{5, 6}, {1, 4.999}, false},
                                           {{1, 10}, {3, 4}, true}}) {
        EXPECT_EQ(extents_overlap(c.a, c.b), c.overlap) << c.a.first << ' ' << c.b.first;
        EXPECT_EQ(extents_overlap(c.b, c.a), c.overlap);
    }
}

// Expects A to reach C only through B, and the extent to run from about 0.17 min before A's apex
// to about 0.17 min after C's.
TEST(Neighborhood, ChainsOverlapsTransitivelyAndStopsAtAGap) {
    // A–B and B–C overlap (0.25 min apart), A and C do not; D lies far away.
    Scene scene({5.0, 5.25, 5.5, 12.0});
    ASSERT_EQ(scene.trace.peaks().size(), 4U);
    const Neighborhood from_a = scene.search(scene.peak(0));
    EXPECT_THAT(from_a.overlaps, ElementsAre(scene.peak(1), scene.peak(2)));
    EXPECT_NEAR(from_a.left, 5.0 - 0.17, 0.05);
    EXPECT_NEAR(from_a.right, 5.5 + 0.17, 0.05);
    // D is 6.5 min from C, so its search finds nothing to chain.
    EXPECT_TRUE(scene.search(scene.peak(3)).overlaps.empty());
}

// Five peaks 0.25 min apart, searched from the middle one. Caps of 1, 2 and 3 all give the same
// two left neighbours, so a smaller cap acts like 3 and the left side is taken first. A right
// neighbour appears only once the cap reaches 4.
TEST(Neighborhood, CapBelowThreeIsRaisedAndTheLeftwardPassSpendsItFirst) {
    Scene scene({5.0, 5.25, 5.5, 5.75, 6.0});
    ASSERT_EQ(scene.trace.peaks().size(), 5U);
    for (const std::size_t cap : {1U, 2U, 3U}) {
        EXPECT_THAT(scene.search(scene.peak(2), cap).overlaps, ElementsAre(scene.peak(0), scene.peak(1)))
            << cap;
    }
    EXPECT_THAT(scene.search(scene.peak(2), 4).overlaps,
                ElementsAre(scene.peak(0), scene.peak(1), scene.peak(3)));
}

// With no detected peaks, sample 700 (x = 7.0) falls back to exactly x ± 0.05.
TEST(Neighborhood, NoDetectedPeaksGivesANarrowRangeAroundThePeak) {
    Scene scene({});
    ASSERT_TRUE(scene.trace.peaks().empty());
    const Neighborhood n = scene.search(700);
    EXPECT_NEAR(n.left, 7.0 - 0.05, 1e-9);
    EXPECT_NEAR(n.right, 7.0 + 0.05, 1e-9);
    EXPECT_TRUE(n.overlaps.empty());
}

TEST(Neighborhood, SmallPositionIsReadAsAListPlaceUnlessItIsADetectedPeak) {
    Scene scene({5.0, 5.25, 12.0});
    std::ostringstream lines;
    const Diagnostics debug(true, &lines);
    // Position 2 is not a detected peak, so it is taken as place 2 in the peak list, which is the
    // lone peak at 12.0 min with no neighbours.
    const Neighborhood remapped = scene.search(2, 10, debug);  // sample 2 is no peak: the third peak
    EXPECT_TRUE(remapped.overlaps.empty());
    EXPECT_NEAR(remapped.left, 12.0 - 0.17, 0.05);
    // fmt's doubled braces print literal braces; the diagnostic prints both indices as floats,
    // hence the ".0".
    EXPECT_THAT(lines.str(), HasSubstr(fmt::format(
                                 "{{\"peak_idx_remapped\": 1.0, \"new_peak_idx\": {}.0}}", scene.peak(2))));

    // A detected peak at a small position keeps its own neighbourhood.
    numeric::Peaks peaks = scene.trace.peak_properties;
    // Putting position 1 at the front keeps the positions in ascending order. The matching bases
    // make sample 1 a detected peak, so it is not remapped and its extent stays below x = 1.0.
    peaks.positions.insert(peaks.positions.begin(), 1);
    peaks.left_bases.insert(peaks.left_bases.begin(), 0);
    peaks.right_bases.insert(peaks.right_bases.begin(), 6);
    const Neighborhood own = find_neighborhood(
        scene.trace.x, scene.trace.y_bcorr, peaks, scene.valleys, 1, 10, model::PeakParameters{}, Diagnostics());
    EXPECT_LT(own.right, 1.0);
}

// Each malformed axis must throw ValueError with exactly this text; only ValueError is caught, so
// any other exception also fails the test.
TEST(Neighborhood, RejectsInvalidTimeAxesWithTheirMessages) {
    const numeric::Peaks none;
    const model::PeakParameters settings;
    struct Case {
        std::vector<double> x, y;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{{{0, 1, 2}, {0, 1}, "Length mismatch: x=3 y=2"},
                                           {{0, NAN, 2}, {0, 1, 2}, "x has non-finite"},
                                           {{0, 2, 1}, {0, 1, 2}, "x must be sorted/non-decreasing"}}) {
        try {
            (void)find_neighborhood(c.x, c.y, none, {}, 1, 10, settings, Diagnostics());
            ADD_FAILURE() << c.message;
        } catch (const ValueError& error) {
            EXPECT_STREQ(error.what(), c.message.c_str());
        }
    }
}

// Starting from the middle of three chained peaks, each peak must be fitted exactly once: three
// "peak_index" records. The summary line then lists the other two peaks as overlaps.
TEST(Neighborhood, FitsEachPeakOnceAndReportsTheResult) {
    Scene scene({5.0, 5.25, 5.5});
    std::ostringstream lines;
    const Neighborhood n = scene.search(scene.peak(1), 10, Diagnostics(true, &lines));
    const std::string text = lines.str();
    std::size_t fits = 0;
    // Searching again from at + 1 counts each occurrence once and ends at npos.
    for (std::size_t at = text.find("\"peak_index\""); at != std::string::npos;
         at = text.find("\"peak_index\"", at + 1)) {
        ++fits;
    }
    EXPECT_EQ(fits, 3U);
    EXPECT_THAT(text, HasSubstr("{\"peak_index\": " + std::to_string(scene.peak(1)) + ".0, \"cen\": "));
    EXPECT_THAT(text, HasSubstr(", \"x_min\": "));
    EXPECT_THAT(text, HasSubstr(fmt::format("\"overlaps\": [{}, {}]}}", scene.peak(0), scene.peak(2))));
    EXPECT_THAT(text, HasSubstr("[Elutra DBG] {\"neighborhood\": 1.0, \"poi\": ["));
    EXPECT_EQ(n.overlaps.size(), 2U);
}

// Per-peak problems fall back to a narrow extent with their diagnostic; failed fits are errors
// that show without debug mode.
TEST(Neighborhood, PerPeakFallbacksAndTheirDiagnostics) {
    // An axis of 0 to 1.99 min in 0.01 steps, zero everywhere except a three-sample spike whose
    // apex is at sample 100.
    std::vector<double> x(200), y(200, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 0.01 * static_cast<double>(i);
    }
    y[99] = 5.0;
    y[100] = 10.0;
    y[101] = 5.0;
    struct Case {
        std::string name;
        numeric::Peaks peaks;
        std::size_t poi;
        bool debug;
        std::string expected;
    };
    // Missing bases log limits of 5 samples on each side (95 to 105). A window of 11 flat samples
    // is skipped. A start that is not a listed position is skipped. A window of only three samples
    // fails its fit and is logged at ERROR level even with debug off.
    const std::vector<Case> cases{
        {"bases missing", {{100}, {}, {}, {}}, 100, true,
         "{\"bases_missing\": 1.0, \"p\": 100.0, \"l_lim\": 95.0, \"r_lim\": 105.0, \"exc\": "},
        {"flat window", {{50}, {1.0}, {45}, {55}}, 50, true,
         "{\"skip_peak_tiny_or_flat\": 1.0, \"p\": 50.0, \"xw_n\": 11.0}"},
        {"not detected", {{50}, {1.0}, {45}, {55}}, 100, true,
         "{\"skip_peak_no_ppos\": 1.0, \"p\": 100.0, \"exc\": "},
        {"three-sample window", {{100}, {10.0}, {99}, {101}}, 100, false,
         "{\"level\": \"ERROR\", \"skip_peak_fit_fail\": 1.0, \"p\": 100.0, \"e1\": "},
    };
    for (const auto& c : cases) {
        std::ostringstream lines;
        const Neighborhood n = find_neighborhood(
            x, y, c.peaks, {}, c.poi, 10, model::PeakParameters{}, Diagnostics(c.debug, &lines));
        EXPECT_THAT(lines.str(), HasSubstr(c.expected)) << c.name;
        // The missing-bases case is the only one whose extent is not pinned to x[poi] ± 0.05.
        if (c.name != "bases missing") {
            EXPECT_NEAR(n.left, x[c.poi] - 0.05, 1e-9) << c.name;
            EXPECT_NEAR(n.right, x[c.poi] + 0.05, 1e-9) << c.name;
        }
    }
}

}  // namespace
}  // namespace elutra::analysis
