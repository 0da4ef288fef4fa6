/*
 * Tests how a GUI integration configuration becomes driver options, and the checks that refuse a
 * run before it starts. Each test gets a fresh temporary root, named by process id, holding a data
 * folder, a home folder that HOME points at, and a general-mode sample folder with one small CSV.
 * TearDown clears the data folder setting and deletes the root. error_of turns a thrown Error into
 * its message, so expected refusals are compared as plain text. The compound-history checks run
 * against the data folder and HOME that SetUp redirected into the root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "gui/compound_memory.hpp"
#include "gui/dispatch.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes running at the same time from
        // sharing one root.
        root = fs::temp_directory_path() / ("elutra_dispatch_" + std::to_string(::getpid()));
        fs::create_directories(root / "data");
        fs::create_directories(root / "home");
        fs::create_directories(root / "general");
        io::set_data_folder(root / "data");
        ::setenv("HOME", (root / "home").c_str(), 1);
        // The file has one header row and one data row. Its header names match the
        // general_time_header and general_signal_header the tests set, except where a test names a
        // missing column on purpose.
        io::write_file_atomically(root / "general" / "S1.csv", "Time (min),Signal\n0.5,1\n");
    }
    void TearDown() override {
        // An empty path undoes the SetUp override before the folder it named is deleted on the
        // next line.
        io::set_data_folder({});
        fs::remove_all(root);
    }
    fs::path root;
};

// Runs call and returns the message of an Error it throws, or the literal "no error" if it returns
// normally. Any other exception type propagates and fails the test.
std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// HPLC is the default mode here, since only the folder, parameters and reference trace are set.
// The test expects driver_options to ignore the three parameter flags and use the driver defaults.
// The GDGT meta set and its window are passed by address, which the pointer comparisons check.
TEST_F(Dispatch, HplcRunsLeaveTheGeneralSettingsAtTheDriverDefaults) {
    IntegrationConfiguration config;
    config.input_folder = "/data";
    config.parameters.enable_peak_deconvolution = false;
    config.parameters.use_asymmetric_peak_integration = true;
    config.parameters.clip_negative_amplitudes = false;
    config.reference_trace = "744";
    const auto options = driver_options(config, {});
    EXPECT_FALSE(options.parameters.use_asymmetric_peak_integration);
    EXPECT_TRUE(options.parameters.enable_peak_deconvolution);
    EXPECT_TRUE(options.parameters.clip_negative_amplitudes);
    EXPECT_EQ(options.gdgt_meta_set, &config.gdgt_meta_set);
    EXPECT_EQ(&std::get<std::reference_wrapper<std::vector<model::TimeWindow>>>(options.windows).get(),
              &config.gdgt_meta_set.window);
    EXPECT_EQ(options.schema_type, model::SchemaType::multi_channel);
    EXPECT_EQ(options.reference_trace, "744");
    EXPECT_FALSE(options.reference_compound.has_value());  // empty text is absent
    // The test never sets a reference window, so 10.0 to 30.0 comes from defaults.
    EXPECT_EQ(options.reference_window, (model::TimeWindow{10.0, 30.0}));
    EXPECT_TRUE(options.normalize_by_standard);
    EXPECT_FALSE(options.edit_metadata);
}

// In general mode the configuration's own parameters pass through, unlike in HPLC mode. Compound
// names are trimmed and blanks dropped, so {" A ", "", "B"} becomes {"A", "B"}. None of the
// HPLC-only options are filled in: reference trace, meta set and standard normalisation.
TEST_F(Dispatch, GeneralRunsHandTheDriverTheConfigurationsOwnWindow) {
    IntegrationConfiguration config;
    config.mode = model::Mode::general;
    config.general_time_header = "Time (min)";
    config.general_signal_header = "Signal";
    config.general_compounds = {" A ", "", "B"};
    config.parameters.enable_peak_deconvolution = false;
    config.parameters.use_asymmetric_peak_integration = true;
    const auto options = driver_options(config, {});
    EXPECT_EQ(options.single_channel_window, &config.general_window);
    EXPECT_EQ(options.single_channel_compounds, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(options.schema_type, model::SchemaType::single_channel);
    EXPECT_EQ(options.time_column, "Time (min)");
    EXPECT_TRUE(options.parameters.use_asymmetric_peak_integration);
    EXPECT_FALSE(options.normalize_by_standard);
    EXPECT_FALSE(options.reference_trace.has_value());
    EXPECT_EQ(options.gdgt_meta_set, nullptr);
}

// Each case must throw before anything runs: a missing input folder, a general compound list where
// both " " and "" are blank after trimming, and an empty raw-data folder for conversion. The blank
// list must also leave the compound history empty.
TEST_F(Dispatch, RunChecksComeBeforeAnyRun) {
    IntegrationConfiguration config;
    EXPECT_EQ(error_of([&] { run_peak_integration(config); }), "Select an input folder for peak integration.");

    config.mode = model::Mode::general;
    config.input_folder = (root / "general").string();
    config.general_compounds = {" ", ""};
    EXPECT_EQ(error_of([&] { run_peak_integration(config); }), "General mode requires at least one compound name.");
    EXPECT_TRUE(list_compound_histories().empty());

    EXPECT_EQ(error_of([] { run_data_conversion(""); }), "Select the folder that contains the raw data to convert.");
}

// The signal column named here does not exist in S1.csv, so the run fails. The history still keeps
// the trimmed list {"A", "B"}, and removing that exact list leaves it empty, which shows a single
// entry was stored.
TEST_F(Dispatch, GeneralCompoundsAreRememberedEvenWhenTheRunFails) {
    IntegrationConfiguration config;
    config.mode = model::Mode::general;
    config.input_folder = (root / "general").string();
    config.general_compounds = {" A", "", "B "};
    config.general_signal_header = "Missing column";
    EXPECT_NE(error_of([&] { run_peak_integration(config); }), "no error");
    EXPECT_EQ(available_compound_histories(), (std::vector<CompoundList>{{"A", "B"}}));
    remove_compound_history({"A", "B"});
    EXPECT_TRUE(available_compound_histories().empty());
}

}  // namespace
}  // namespace elutra::gui
