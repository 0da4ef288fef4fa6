// Method files: what a saved method reads back as, and how a faulty one is refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "io/error.hpp"
#include "model/method.hpp"
#include "temp_folder.hpp"

namespace elutra::model {
namespace {
using ::testing::HasSubstr;

// Builds an HPLC method that fills every section the round trip compares: peak settings, a
// normalization, two groups and four compounds. The last two compound fields are the retention
// time and its tolerance, so GDGT-0 alone gets the tight 0.1 window.
Method hplc_method() {
    Method method;
    method.mode = Mode::hplc;
    method.peak_parameters.peak_prominence = 5.5;
    method.peak_parameters.minimum_peak_amplitude = 12.0;
    // The window mixes a whole-number start with a fractional end, so both kinds of io::Number
    // must survive saving and loading.
    method.normalization = MethodNormalization{"744", TimeWindow{io::Number::integral(10), io::Number(20.5)}, 15.04};
    // The Reference window uses integral numbers and the isoGDGTs window uses doubles, so the two
    // groups cover both forms. Only the integral form is checked as printing "[10, 20]".
    method.groups = {{"Reference", {io::Number::integral(10), io::Number::integral(20)}},
                     {"isoGDGTs", {io::Number(20.0), io::Number(35.0)}}};
    // GDGT-1 and GDGT-1b share trace 1300, so one trace carries two compounds in the saved file.
    method.compounds = {{"Standard", "Reference", "744", 15.0, 0.25},
                        {"GDGT-0", "isoGDGTs", "1302", 25.02, 0.1},
                        {"GDGT-1", "isoGDGTs", "1300", 27.0, 0.25},
                        {"GDGT-1b", "isoGDGTs", "1300", 28.0, 0.25}};
    return method;
}

// Each mode has its own sections: HPLC has normalization and compounds, FID has labels and FID
// settings, and General has a signal column. A round trip that drops or adds a section shows up as
// a mismatch for that mode.
TEST(MethodFile, SavedMethodsReadBackAsTheyWereWrittenForEveryMode) {
    const elutra::testing::TempFolder folder;
    Method fid;
    fid.mode = Mode::fid;
    fid.fid_parameters.gaussian_fit_mode = FitMode::both;
    fid.fid_parameters.smoothing_window = 11;
    fid.labels = {{"C16", 4.25}, {"C18", 6.5}};
    Method general;
    general.mode = Mode::general;
    general.peak_parameters.enable_peak_deconvolution = false;
    general.signal_column = "Signal";
    // In General mode a compound's trace is the signal column's name, here "Signal".
    general.groups = {{"Signal", {io::Number(1.0), io::Number(9.0)}}};
    general.compounds = {{"A", "Signal", "Signal", 3.0, 0.2}, {"B", "Signal", "Signal", 3.4, 0.2}};

    // Each file is named after to_text of its mode, which is where the HPLC.json and FID.json read
    // further down come from. The printed method_text must match as well as each field, so a field
    // the comparisons miss still fails the test.
    for (const Method& method : {hplc_method(), fid, general}) {
        const auto path = folder / (std::string(to_text(method.mode)) + ".json");
        save_method(method, path);
        const Method loaded = load_method(path);
        EXPECT_EQ(method_text(loaded), method_text(method)) << to_text(method.mode);
        EXPECT_EQ(loaded.mode, method.mode);
        EXPECT_EQ(loaded.compounds, method.compounds);
        EXPECT_EQ(loaded.groups, method.groups);
        EXPECT_EQ(loaded.labels, method.labels);
        EXPECT_EQ(loaded.normalization, method.normalization);
        EXPECT_EQ(loaded.signal_column, method.signal_column);
    }
    const Method loaded = load_method(folder / "HPLC.json");
    EXPECT_EQ(loaded.peak_parameters.peak_prominence, 5.5);
    EXPECT_EQ(loaded.peak_parameters.minimum_peak_amplitude, 12.0);
    // The maximum was never set, so it must read back as nullopt and not as some number.
    EXPECT_EQ(loaded.peak_parameters.maximum_peak_amplitude, std::nullopt);
    // A whole-number bound stays whole, so the window prints as it was written.
    EXPECT_EQ(window_text(loaded.groups[0].window), "[10, 20]");
    // The fit mode is an FID setting, so it is checked on the FID file rather than on the HPLC one
    // loaded above.
    EXPECT_EQ(load_method(folder / "FID.json").fid_parameters.gaussian_fit_mode, FitMode::both);
}

TEST(MethodFile, MissingSettingsTakeTheirDefaultsAndCompoundsBecomeTheDriversGroups) {
    // Only smoothing_window is given; every other setting, every tolerance and the normalization
    // are absent and must take their defaults.
    const Method method = parse_method(R"({"schema_version": 1, "mode": "HPLC",
        "settings": {"smoothing_window": 11},
        "groups": [{"name": "Reference", "window": [10, 20]}, {"name": "isoGDGTs", "window": [20, 35]}],
        "compounds": [{"name": "Standard", "group": "Reference", "trace": "744", "rt": 15},
                      {"name": "GDGT-1", "group": "isoGDGTs", "trace": "1300", "rt": 27},
                      {"name": "GDGT-0", "group": "isoGDGTs", "trace": "1302", "rt": 25},
                      {"name": "GDGT-1b", "group": "isoGDGTs", "trace": "1300", "rt": 28}]})",
                                       "m.json");
    EXPECT_EQ(method.peak_parameters.smoothing_window, 11);
    // An absent setting equals the value in a default-constructed PeakParameters.
    EXPECT_EQ(method.peak_parameters.peak_prominence, PeakParameters{}.peak_prominence);
    // Compounds without "tolerance" get default_rt_tolerance.
    EXPECT_EQ(method.compounds[0].tolerance, default_rt_tolerance);
    EXPECT_FALSE(method.normalization);

    // The set is built from the method's groups and compounds. Index 1 is isoGDGTs. Its traces
    // follow first appearance in the file: GDGT-1 (1300) comes before GDGT-0 (1302). The compounds
    // of trace 1300 keep file order, giving GDGT-1 then GDGT-1b.
    const GdgtMetaSet set = method_meta_set(method);
    ASSERT_EQ(set.size(), 2U);
    EXPECT_EQ(set.group_name(1), "isoGDGTs");
    EXPECT_EQ(set.Trace[1], (std::vector<std::string>{"1300", "1302"}));
    EXPECT_EQ(compound_names(set.GDGT_dict[1][0].second), (std::vector<std::string>{"GDGT-1", "GDGT-1b"}));
    EXPECT_EQ(set.window[1], (TimeWindow{io::Number(20.0), io::Number(35.0)}));
}

// Each case breaks one field of a good file; the message must name that field.
TEST(MethodFile, AFaultyFileIsRefusedWithTheFieldNamed) {
    // These fragments are valid. hplc() joins them into a complete HPLC file and appends the extra
    // text, so each case breaks exactly one thing.
    const std::string groups = R"("groups": [{"name": "G", "window": [1, 9]}])";
    const std::string compound = R"("compounds": [{"name": "A", "group": "G", "trace": "744", "rt": 3}])";
    const auto hplc = [&](const std::string& extra) {
        return R"({"schema_version": 1, "mode": "HPLC", )" + groups + ", " + compound + extra + "}";
    };
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {R"({"mode": "HPLC"})", R"("schema_version" is missing.)"},
        {R"({"schema_version": 2, "mode": "HPLC"})", R"("schema_version" must be 1)"},
        {R"({"schema_version": 1, "mode": "LC"})", R"("mode" is wrong: Unknown mode 'LC')"},
        {hplc(R"(, "colour": "red")"), R"("colour" is not a known key.)"},
        {hplc(R"(, "settings": {"peak_prominence": 5000})"),
         R"("settings": peak_prominence must be between 1e-06 and 1000.0, not 5000.0.)"},
        {hplc(R"(, "settings": {"prominence": 5})"), R"("settings.prominence" is not a setting of this mode.)"},
        {hplc(R"(, "settings": {"smoothing_window": 9.5})"), R"("settings.smoothing_window" must be a whole number.)"},
        {hplc(R"(, "settings": {"debug": 1})"), R"("settings.debug" must be true or false.)"},
        {hplc(R"(, "settings": {"smoothing_window": 5, "smoothing_factor": 5})"),
         R"("settings.smoothing_window" must be greater than "settings.smoothing_factor".)"},
        {R"({"schema_version": 1, "mode": "HPLC", )" + groups +
             R"(, "compounds": [{"name": "A", "group": "G", "trace": "744", "rt": 3}, {"name": "B", "group": "G", "trace": "744"}]})",
         R"("compounds[1].rt" is missing.)"},
        {R"({"schema_version": 1, "mode": "HPLC", )" + groups +
             R"(, "compounds": [{"name": "A", "group": "H", "trace": "744", "rt": 3}]})",
         R"("compounds[0].group" names no group of "groups": 'H'.)"},
        {R"({"schema_version": 1, "mode": "HPLC", )" + groups +
             R"(, "compounds": [{"name": "A", "group": "G", "trace": "744", "rt": 3, "tolerance": 0}]})",
         R"("compounds[0].tolerance" must be greater than 0.)"},
        {R"({"schema_version": 1, "mode": "HPLC", "groups": [{"name": "G", "window": [9, 1]}], )" + compound + "}",
         R"("groups[0].window" must start before it ends.)"},
        {R"({"schema_version": 1, "mode": "HPLC", )" + groups + "}", R"("compounds" is missing.)"},
        {hplc(R"(, "labels": [])"), R"("labels" belongs to FID methods only.)"},
        {hplc(R"(, "normalization": {"reference_window": [1, 2]})"), R"("normalization.reference_trace" is missing.)"},
        {hplc(R"(, "normalization": {"reference_trace": "744", "reference_time": "late"})"),
         R"("normalization.reference_time" must be a finite number.)"},
        {R"({"schema_version": 1, "mode": "FID", "labels": [{"name": "C16"}]})", R"("labels[0].rt" is missing.)"},
        {R"({"schema_version": 1, "mode": "FID", "settings": {"gaussian_fit_mode": "all"}, "labels": []})",
         R"("settings.gaussian_fit_mode" is wrong: Unknown fit mode 'all')"},
    };
    // Each case must throw ValueError with the "Method file m.json: " prefix and the expected
    // field message. A file that parses records a failure and the loop goes on to the next case.
    for (const auto& c : cases) {
        try {
            parse_method(c.text, "m.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ValueError& error) {
            EXPECT_THAT(error.what(), HasSubstr("Method file m.json: "));
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
        }
    }
    // Text that is not JSON at all raises ParseError, not ValueError.
    EXPECT_THROW(parse_method("{", "m.json"), ParseError);
}

}  // namespace
}  // namespace elutra::model
