/*
 * Tests the parameter tables that drive PeakParameters and FidParameters. The tables supply the
 * range checks in checked(), the summary text from value_text, the CLI11 options added by
 * add_parameter_options and add_choice_options, and the generated markdown rows. FidParameters can
 * also be built from a PeakParameters page. Every check here is looked up from a table by setting
 * name.
 */
#include "model/parameter_table.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

#include "model/fid_parameters.hpp"
#include "model/parameter_options.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::model {
namespace {

// Returns the ValueError message from checked(), or "accepted" when the parameters pass.
template <class Parameters>
std::string check_error(const Parameters& parameters) {
    try {
        checked(parameters);
    } catch (const ValueError& error) {
        return error.what();
    }
    return "accepted";
}

// A case of the range checks: one change to the defaults and the check's answer.
template <class Parameters>
struct RangeCase {
    // Edits a default-constructed parameter set; message is the expected result of check_error
    // afterwards.
    std::function<void(Parameters&)> change;
    std::string message;
};

template <class Parameters>
void expect_check_errors(const std::vector<RangeCase<Parameters>>& cases) {
    // Each case starts from fresh defaults, so edits never accumulate across cases; the index
    // printed on failure identifies the case.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Parameters parameters;
        cases[i].change(parameters);
        EXPECT_EQ(check_error(parameters), cases[i].message) << "case " << i;
    }
}

TEST(PeakParameters, DefaultsAreInRangeAndEachBoundIsChecked) {
    EXPECT_EQ(check_error(PeakParameters{}), "accepted");
    using P = PeakParameters;
    // Messages print the bounds as reals, for example "3.0" even for integer settings, but print
    // the value in its own type: integer 2 prints "2" and real -2.0 prints "-2.0". Very small
    // bounds print in exponent form, such as 1e-06.
    expect_check_errors<P>({
        {[](P& p) { p.smoothing_window = 2; }, "smoothing_window must be between 3.0 and 99.0, not 2."},
        {[](P& p) { p.smoothing_factor = 13; }, "smoothing_factor must be between 1.0 and 12.0, not 13."},
        {[](P& p) { p.gaus_iterations = 99; }, "gaus_iterations must be between 100.0 and 50000.0, not 99."},
        {[](P& p) { p.minimum_peak_amplitude = -2.0; },
         "minimum_peak_amplitude must be between -1.0 and 1000000000.0, not -2.0."},
        {[](P& p) { p.peak_prominence = 0.0; }, "peak_prominence must be between 1e-06 and 1000.0, not 0.0."},
        {[](P& p) {
             // The bounds are inclusive: both upper limits and an amplitude of 0.0 pass.
             p.smoothing_window = 99;
             p.smoothing_factor = 12;
             p.minimum_peak_amplitude = 0.0;
         },
         "accepted"},
        // The smoothing window must exceed the factor, but that is the run's console check, not a range.
        {[](P& p) {
             p.smoothing_window = 5;
             p.smoothing_factor = 7;
         },
         "accepted"},
    });
}

TEST(PeakParameters, ValuesPrintAsTheSummaryShowsThem) {
    const auto table = peak_parameter_table();
    const PeakParameters defaults;
    // Integers print plainly and reals keep at least one decimal, for example "2.0". The default
    // minimum amplitude prints as "Auto (legacy)", while an explicit value such as 150.0 prints as
    // a number.
    EXPECT_EQ(value_text(defaults, parameter_named(table, "smoothing_window")), "9");
    EXPECT_EQ(value_text(defaults, parameter_named(table, "peak_prominence")), "2.0");
    EXPECT_EQ(value_text(defaults, parameter_named(table, "minimum_peak_amplitude")), "Auto (legacy)");
    PeakParameters given;
    given.minimum_peak_amplitude = 150.0;
    EXPECT_EQ(value_text(given, parameter_named(table, "minimum_peak_amplitude")), "150.0");
    EXPECT_EQ(value_text(defaults, parameter_named(table, "clip_negative_amplitudes")), "true");
    // Lookup is by exact name: "smoothing" matches no row, not even smoothing_window, and throws
    // KeyError.
    EXPECT_THROW(parameter_named(table, "smoothing"), KeyError);
}

TEST(PeakParameters, CommandLineOptionsComeFromTheTable) {
    CLI::App app;
    PeakParameters parameters;
    add_parameter_options(app, parameters, peak_parameter_table());
    // Option names differ from setting names, for example --min-amplitude and --prominence.
    // --no-deconvolution clears a flag and --asymmetric sets one. The false argument tells CLI11
    // that the string has no program name in front.
    app.parse("--smoothing-window 11 --min-amplitude 3.5 --prominence 0.5 --no-deconvolution --asymmetric", false);
    EXPECT_EQ(parameters.smoothing_window, 11);
    EXPECT_EQ(parameters.minimum_peak_amplitude, 3.5);
    EXPECT_EQ(parameters.peak_prominence, 0.5);
    EXPECT_FALSE(parameters.enable_peak_deconvolution);
    EXPECT_TRUE(parameters.use_asymmetric_peak_integration);
    // Settings not named on the command line keep their defaults.
    EXPECT_TRUE(parameters.clip_negative_amplitudes);
    EXPECT_FALSE(parameters.maximum_peak_amplitude);

    // Each wrong string gets a fresh App and target, because parsing writes into the bound
    // parameters. The table ranges become CLI11 validators, so out-of-range values fail during the
    // parse, before checked() runs.
    for (const std::string wrong : {"--smoothing-window 101", "--gaus-iterations 10", "--prominence 0"}) {
        CLI::App strict;
        PeakParameters unused;
        add_parameter_options(strict, unused, peak_parameter_table());
        EXPECT_THROW(strict.parse(wrong, false), CLI::ValidationError) << wrong;
    }
}

TEST(PeakParameters, MarkdownTableListsEverySettingWithItsDefault) {
    const std::string text = markdown_table(peak_parameter_table());
    // The header must match exactly. Integer ranges print as "3 to 99", unlike the real-style
    // bounds in check messages, and flag rows leave Range and Unit empty.
    EXPECT_TRUE(text.starts_with("| Setting | Option | Type | Default | Range | Unit | Meaning |\n"));
    EXPECT_NE(text.find("| `smoothing_window` | `--smoothing-window` | integer | 9 | 3 to 99 | points |"),
              std::string::npos);
    EXPECT_NE(text.find("| `peak_prominence` | `--prominence` | real | 2.0 | 1e-06 to 1000.0 | signal units |"),
              std::string::npos);
    EXPECT_NE(text.find("| `enable_peak_deconvolution` | `--deconvolution` | flag | true |  |  |"), std::string::npos);
}

TEST(FidParameters, DefaultsAreTheCommandLinesAndEachBoundIsCheckedByName) {
    const FidParameters defaults;
    EXPECT_EQ(check_error(defaults), "accepted");
    EXPECT_EQ(defaults.gaussian_fit_mode, FitMode::single);
    EXPECT_EQ(defaults.smoothing_window, 5);
    // The FID defaults differ from the peak defaults: smoothing window 5 instead of 9, and
    // prominence 0.01 instead of 2.0.
    EXPECT_EQ(defaults.peak_prominence, 0.01);
    using F = FidParameters;
    // The FID ranges are wider than the peak ranges; for example, smoothing_window accepts 1 to
    // 10000 here but only 3 to 99 for peaks.
    expect_check_errors<F>({
        {[](F& p) { p.smoothing_window = 0; }, "smoothing_window must be between 1.0 and 10000.0, not 0."},
        {[](F& p) { p.smoothing_factor = -1; }, "smoothing_factor must be between 0.0 and 100.0, not -1."},
        {[](F& p) { p.gaus_iterations = 0; }, "gaus_iterations must be between 1.0 and 10000000.0, not 0."},
        {[](F& p) { p.peak_neighborhood_n = 51; }, "peak_neighborhood_n must be between 1.0 and 50.0, not 51."},
        {[](F& p) { p.maximum_peak_amplitude = -1.0; },
         "maximum_peak_amplitude must be between 0.0 and 1000000000.0, not -1.0."},
        {[](F& p) { p.peak_boundary_derivative_sensitivity = 0.0; },
         "peak_boundary_derivative_sensitivity must be between 1e-06 and 10.0, not 0.0."},
        {[](F& p) { p.peak_prominence = -0.5; }, "peak_prominence must be between 0.0 and 1000000000.0, not -0.5."},
    });
}

// The desktop page shows one set of peak settings for every mode; an FID run from it takes every
// one of them, its extremes included, and the FID choices' defaults.
TEST(FidParameters, TakeEverySharedPeakSettingOfTheDesktopPage) {
    // Every value is set to an edge of the peak ranges, such as window 99, iterations 50000 and
    // minimum amplitude -1.0. The FID set built from it must still pass its own checks.
    PeakParameters page;
    page.peak_neighborhood_n = 50;
    page.smoothing_window = 99;
    page.smoothing_factor = 12;
    page.gaus_iterations = 50'000;
    page.minimum_peak_amplitude = -1.0;
    page.maximum_peak_amplitude = 7.5;
    page.peak_boundary_derivative_sensitivity = 10.0;
    page.peak_prominence = 1000.0;
    const FidParameters fid(page);
    EXPECT_EQ(check_error(fid), "accepted");
    // Each FID row is matched by name with the peak row of the same name and compared as printed
    // text. Every FID setting name must therefore also exist in the peak table, or parameter_named
    // throws KeyError.
    for (const auto& row : fid_parameter_table()) {
        EXPECT_EQ(value_text(fid, row), value_text(page, parameter_named(peak_parameter_table(), row.name)))
            << row.name;
    }
    // The choices have no counterpart on the page, so they take the FID defaults.
    EXPECT_EQ(fid.gaussian_fit_mode, FidParameters{}.gaussian_fit_mode);
    EXPECT_EQ(fid.selection_method, FidParameters{}.selection_method);
}

TEST(FidParameters, CommandLineOptionsComeFromTheTables) {
    CLI::App app;
    FidParameters parameters;
    // Both tables register on the same App; the choice options are needed for --fit-mode and
    // --selection.
    add_choice_options(app, parameters, fid_choice_table());
    add_parameter_options(app, parameters, fid_parameter_table());
    app.parse("--fit-mode both --selection click --smoothing-window 35 --gaus-iterations 4000 --min-amplitude 2.5",
              false);
    EXPECT_EQ(parameters.gaussian_fit_mode, FitMode::both);
    EXPECT_EQ(parameters.selection_method, SelectionMethod::click);
    EXPECT_EQ(parameters.smoothing_window, 35);
    EXPECT_EQ(parameters.gaus_iterations, 4000);
    EXPECT_EQ(parameters.minimum_peak_amplitude, 2.5);
    EXPECT_EQ(parameters.peak_prominence, 0.01);  // untouched: the default

    // Out of range, outside the closed sets, or a setting the command line does not offer.
    for (const std::string wrong : {"--fit-mode triple", "--selection closest", "--smoothing-window 0",
                                    "--prominence -1", "--boundary-sensitivity 0", "--max-amplitude 3"}) {
        // Each wrong string again gets a fresh App. --boundary-sensitivity and --max-amplitude are
        // not registered by the FID tables, so they fail as unknown options. ParseError is CLI11's
        // base class, so it covers validation failures and unknown options alike.
        CLI::App strict;
        FidParameters unused;
        add_choice_options(strict, unused, fid_choice_table());
        add_parameter_options(strict, unused, fid_parameter_table());
        EXPECT_THROW(strict.parse(wrong, false), CLI::ParseError) << wrong;
    }
}

TEST(FidParameters, MarkdownRowsListTheChoicesWithTheirTexts) {
    // markdown_table brings the header, and markdown_rows adds only rows. For a choice row, the
    // Range column lists the closed set's texts.
    const std::string text = markdown_table(fid_parameter_table()) + markdown_rows(fid_choice_table());
    EXPECT_NE(text.find("| `smoothing_window` | `--smoothing-window` | integer | 5 | 1 to 10000 | points |"),
              std::string::npos);
    // An empty Option column marks a setting the command line does not offer.
    EXPECT_NE(text.find("| `peak_neighborhood_n` |  | integer | 3 | 1 to 50 | peaks |"), std::string::npos);
    EXPECT_NE(text.find("| `gaussian_fit_mode` | `--fit-mode` | choice | single | 'single', 'multi' or 'both' |  |"),
              std::string::npos);
    EXPECT_NE(text.find("| `selection_method` | `--selection` | choice | nearest | 'nearest' or 'click' |  |"),
              std::string::npos);
}

}  // namespace
}  // namespace elutra::model
