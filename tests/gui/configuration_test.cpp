/*
 * Checks the GUI configuration helpers against small CSV samples written into a temporary folder
 * named after the process. The fixture also points the data folder there, so the saved
 * compound-group file read by load_saved_gdgt_meta and IntegrationConfiguration is created and
 * removed per test. The tests cover header detection, time-window bounds, error messages, how
 * refresh_integration_config fills fields on a mode or folder change, and the exact text of the
 * configuration summaries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "gui/configuration_summary.hpp"
#include "gui/general_headers.hpp"
#include "gui/integration_configuration.hpp"
#include "integration/gdgt_meta_file.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;

class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps concurrent test processes from sharing or
        // deleting each other's files.
        root = fs::temp_directory_path() / ("elutra_config_" + std::to_string(::getpid()));
        fs::create_directories(root / "data");
        fs::create_directories(root / "samples");
        // Redirecting the data folder makes integration::gdgt_meta_path() resolve inside root, so
        // writing a saved group file never touches real user data.
        io::set_data_folder(root / "data");
    }
    void TearDown() override {
        // The data folder is cleared before the tree is removed, so no later code resolves paths
        // into the deleted folder.
        io::set_data_folder({});
        fs::remove_all(root);
    }
    void write_sample(const std::string& name, const std::string& text) const {
        io::write_file_atomically(root / "samples" / name, text);
    }
    fs::path samples() const { return root / "samples"; }
    fs::path root;
};

// Returns the message of the Error thrown by call, or "no error" when nothing is thrown, so a
// missing error shows up as a readable mismatch in EXPECT_EQ; exceptions of other types still
// propagate.
std::string expect_error(const auto& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// Headers are merged across files in order of first appearance, and "Signal.0" is expected to
// count as "Signal". The bounds span all files: 0.5 is the smallest time in S1 and 48.2 the
// largest in S2.
TEST_F(ConfigFolder, HeaderOptionsAcrossFiles) {
    write_sample("S1.csv", "Time (min),Signal.0\n0.5,1\n");
    write_sample("S2.csv", "Time (min),Signal,Extra\n0.7,1,2\n48.2,3,4\n");
    const auto options = collect_general_header_options(samples());
    EXPECT_EQ(options.headers, (std::vector<std::string>{"Time (min)", "Signal", "Extra"}));
    EXPECT_EQ(options.time_header, "Time (min)");
    EXPECT_EQ(options.signal_header, "Signal");
    EXPECT_EQ(detect_general_window_bounds(samples(), "Time (min)"), (model::TimeWindow{0.5, 48.2}));
}

TEST_F(ConfigFolder, HeaderFallbacks) {
    // Each case pairs a file's text with the expected (time, signal) headers. The last case
    // expects the blank first header and the "Unnamed: 5" header to be passed over, leaving
    // "Seconds" and "Sig".
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"A,B\n1,2\n", {"A", "B"}},
        {"Sample Name,rt_corr\nx,1\n", {"Sample Name", "rt_corr"}},
        {",Seconds,Unnamed: 5,Sig\n1,2,3,4\n", {"Seconds", "Sig"}},
    };
    for (const auto& [text, expected] : cases) {
        // Every case rewrites the same S1.csv, so the folder holds one sample per iteration.
        write_sample("S1.csv", text);
        EXPECT_EQ(detect_general_headers(samples()), expected) << text;
    }
}

// The steps build on each other: an empty folder, then a single column, then times that never
// parse (S1) or a file without header "t" (S2). Finally S3's "t.0" is expected to match "t" and
// its "x" row to be skipped, giving bounds 3 to 7 while S1 and S2 are still present.
TEST_F(ConfigFolder, HeaderAndBoundErrors) {
    EXPECT_EQ(expect_error([&] { collect_general_header_options(samples()); }),
              "No CSV files were found in the selected folder.");
    EXPECT_EQ(expect_error([&] { detect_general_window_bounds(samples(), "t"); }),
              "No CSV files were found in the selected folder.");
    write_sample("S1.csv", "Signal\n1\n");
    EXPECT_EQ(expect_error([&] { collect_general_header_options(samples()); }),
              "General mode requires at least two columns: time and signal.");
    write_sample("S1.csv", "t,y\nn/a,1\nabc,2\n");
    write_sample("S2.csv", "u,y\n1,1\n");
    EXPECT_EQ(expect_error([&] { detect_general_window_bounds(samples(), "t"); }),
              "Could not calculate window bounds for time header 't'.");
    write_sample("S3.csv", "t.0,y\n3,1\nx,1\n7,1\n");
    EXPECT_EQ(detect_general_window_bounds(samples(), "t"), (model::TimeWindow{3.0, 7.0}));
}

TEST_F(ConfigFolder, SavedGroupsLoadAndBrokenFileFallsBack) {
    EXPECT_EQ(load_saved_gdgt_meta().size(), 4u);  // no saved file: all presets
    // A saved file holding a single group replaces all presets, and a default-constructed
    // configuration is expected to pick it up.
    io::write_file_atomically(integration::gdgt_meta_path(), R"({"Only": {"traces": {"1": "a"}, "window": [1, 2]}})");
    EXPECT_EQ(IntegrationConfiguration{}.gdgt_meta_set.group_name(0), "Only");
    // Malformed JSON must fall back to the four presets rather than throw.
    io::write_file_atomically(integration::gdgt_meta_path(), "{broken");
    EXPECT_EQ(load_saved_gdgt_meta().size(), 4u);
}

// The channel headers "744.0" and "1302.0" are expected to be normalized to "744" and "1302", and
// the reference is taken from the first preset group.
TEST_F(ConfigFolder, HplcRefreshTakesReferenceFromTheFirstGroup) {
    write_sample("S1.csv", "RT (min),744.0,1302.0\n1,2,3\n");
    IntegrationConfiguration config;
    config.input_folder = samples().string();
    refresh_integration_config(config);
    EXPECT_EQ(config.schema_type, model::SchemaType::multi_channel);
    EXPECT_EQ(config.signal_columns, (std::vector<std::string>{"744", "1302"}));
    EXPECT_EQ(config.reference_trace, "744");
    EXPECT_EQ(config.reference_compound, "Standard");
    EXPECT_TRUE(config.reference_window.start.integer);  // a copy of the preset window [10, 30]

    // Changing only the mode on the same folder must switch the schema to fid_text.
    config.mode = model::Mode::fid;
    refresh_integration_config(config);
    EXPECT_EQ(config.schema_type, model::SchemaType::fid_text);
}

// A General configuration of the folder, refreshed once.
IntegrationConfiguration refreshed_general(const fs::path& folder, model::TimeWindow window) {
    IntegrationConfiguration config;
    config.mode = model::Mode::general;
    config.input_folder = folder.string();
    // The window is set before the refresh because the refresh is expected to copy it into
    // reference_window when that is empty.
    config.general_window = std::move(window);
    refresh_integration_config(config);
    return config;
}

// Fields already set before the first refresh, such as the signal header and reference window in
// the second configuration, must survive it.
TEST_F(ConfigFolder, GeneralRefreshFillsOnlyEmptyFields) {
    write_sample("S1.csv", "Time (min),Signal\n0.5,1\n");
    IntegrationConfiguration config = refreshed_general(samples(), {5.0, 70.0});
    EXPECT_EQ(config.general_time_header, "Time (min)");
    EXPECT_EQ(config.reference_trace, "Signal");
    EXPECT_EQ(config.reference_window, (model::TimeWindow{5.0, 70.0}));
    // Compound names are the user's to give: none is made up, so the summary and Save agree.
    EXPECT_TRUE(config.general_compounds.empty());
    EXPECT_NE(summarize_integration_configuration(config).find("Compound names: Not set\n"), std::string::npos);

    IntegrationConfiguration changed;
    changed.mode = model::Mode::general;
    changed.input_folder = samples().string();
    changed.general_signal_header = "Other";
    changed.reference_window = {1.0, 2.0};
    refresh_integration_config(changed);
    EXPECT_EQ(changed.general_signal_header, "Other");
    EXPECT_EQ(changed.reference_window, (model::TimeWindow{1.0, 2.0}));
}

// Each change of mode or folder must derive the headers and reference again, ignoring values left
// by the previous run.
TEST_F(ConfigFolder, ModeAndFolderChangesDeriveTheirSettingsAfresh) {
    write_sample("S1.csv", "Time (min),Signal\n0.5,1\n");
    const fs::path hplc = root / "hplc";
    const fs::path other = root / "other";
    fs::create_directories(hplc);
    fs::create_directories(other);
    io::write_file_atomically(hplc / "S1.csv", "RT (min),744.0,1302.0\n1,2,3\n");
    io::write_file_atomically(other / "S1.csv", "Retention Time,Detector\n0.5,1\n");

    IntegrationConfiguration config = refreshed_general(samples(), {0.0, 60.0});
    ASSERT_EQ(config.reference_trace, "Signal");

    // General then HPLC: the reference comes from the compound groups, not from the General run.
    config.mode = model::Mode::hplc;
    config.input_folder = hplc.string();
    refresh_integration_config(config);
    EXPECT_EQ(config.reference_trace, "744");
    EXPECT_EQ(config.reference_compound, "Standard");
    EXPECT_EQ(config.reference_window, (model::TimeWindow{10.0, 30.0}));

    // HPLC then General on a new folder: that folder's own headers.
    config.mode = model::Mode::general;
    config.input_folder = other.string();
    refresh_integration_config(config);
    EXPECT_EQ(config.general_time_header, "Retention Time");
    EXPECT_EQ(config.general_signal_header, "Detector");
    EXPECT_EQ(config.reference_trace, "Detector");

    // The same mode and folder again keeps what the user chose.
    config.general_signal_header = "Retention Time";
    refresh_integration_config(config);
    EXPECT_EQ(config.general_signal_header, "Retention Time");
}

// Window numbers keep the form they were written in: the preset prints "10, 30", while the doubles
// set below print "20.0, 55.0".
TEST(ConfigurationSummary, GroupLinesPrintNumbersAsWritten) {
    auto set = model::get_gdgt("1");
    set.window[1] = {20.0, 55.0};
    EXPECT_EQ(summarize_gdgt_meta(set),
              "Reference [10, 30 min]\n"
              "  744: Standard\n"
              "isoGDGTs [20.0, 55.0 min]\n"
              "  1302: GDGT-0 | 1300: GDGT-1 | 1298: GDGT-2 | 1296: GDGT-3 | 1292: GDGT-4, GDGT-4'");
}

// Shows the default parameters in the General layout; the default General window prints as 0.0 to
// 60.0.
TEST_F(ConfigFolder, SummaryPerMode) {
    IntegrationConfiguration config;
    config.mode = model::Mode::general;
    config.general_compounds = {"A", "B"};
    config.general_signal_header = "Signal";
    config.parameters.enable_peak_deconvolution = false;
    config.parameters.use_asymmetric_peak_integration = true;
    EXPECT_EQ(summarize_integration_configuration(config),
              "Mode: General\n"
              "Input folder: Not set\n"
              "Schema: multi_channel\n"
              "Peak neighborhood size: 10\n"
              "Smoothing window: 9\n"
              "Smoothing factor: 3\n"
              "Gaussian iterations: 4000\n"
              "Minimum peak amplitude: Auto (legacy)\n"
              "Peak prominence: 2.0\n"
              "Time header: Not set\n"
              "Signal header: Signal\n"
              "Compound names: A, B\n"
              "Asymmetric peak fitting: On\n"
              "Peak deconvolution: Off\n"
              "Clip negatives to zero: On\n"
              "Time normalization: Disabled");
    EXPECT_EQ(build_general_summary(config), "Compounds [0.0, 60.0 min]\n  Signal: A, B");

    config.mode = model::Mode::fid;
    // An explicit amplitude replaces the "Auto (legacy)" text.
    config.parameters.minimum_peak_amplitude = 150.0;
    const std::string fid = summarize_integration_configuration(config);
    EXPECT_NE(fid.find("Minimum peak amplitude: 150.0\n"), std::string::npos);
    EXPECT_TRUE(fid.ends_with("FID uses the existing FID integration module.\n"
                              "Select the folder containing the exported .txt chromatograms."));

    // HPLC appends the group list after a blank line following the parameters.
    config.mode = model::Mode::hplc;
    const std::string hplc = summarize_integration_configuration(config);
    EXPECT_NE(hplc.find("Time normalization: On\n\nConfigured channels and compounds:\nReference [10, 30 min]"),
              std::string::npos);
}

}  // namespace
}  // namespace elutra::gui
