// Batch runs with a method: the same areas as the interactive run whose picks made the method,
// compounds not found left empty and listed, failed samples reported, resume, and the audit.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "analysis_window_user.hpp"
#include "driver_fixture.hpp"
#include "integration/batch_report.hpp"
#include "integration/batch_run.hpp"
#include "integration/hplc_integration.hpp"
#include "integration/method_commands.hpp"
#include "integration/method_from_results.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using elutra::testing::AnalysisWindow;
using elutra::testing::ScriptedUser;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempFolder;

// The folder's results table, with Sample Name kept as text.
io::CsvTable results_of(const fs::path& folder) {
    io::CsvReadOptions read;
    read.text_columns = {"Sample Name"};
    return io::read_csv(folder / "Output_Elutra" / "results_peak_area.csv", read);
}

io::JsonDocument json_of(const fs::path& file) { return io::read_json_file(file); }

// The reference window, 10 to 20 min, around the standard at 15 min; the interactive run and the
// methods below use the same range, so their alignments agree.
const model::TimeWindow reference_window{io::Number::integral(10), io::Number::integral(20)};

// The interactive run of a folder aligned on the standard: S1 picked by clicks, every later sample
// accepted as picked.
void run_interactively(const fs::path& folder, model::GdgtMetaSet& set, const std::vector<std::string>& later) {
    // Per group's first trace, the (subplot, minutes) of each click.
    const struct {
        const char* trace;
        std::vector<std::pair<std::size_t, double>> clicks;
    } picks[] = {{"744", {{0, 15.0}}}, {"1302", {{0, 25.0}, {1, 27.0}, {1, 28.0}}}};
    // S1's windows are worked by clicks; each script captures a copy of its pick's clicks.
    ScriptedUser user;
    for (const auto& pick : picks) {
        user.on("S1", pick.trace, [clicks = pick.clicks](const AnalysisWindow& w) {
            for (const auto& [subplot, time] : clicks) w.click(subplot, time);
            w.finish();
        });
    }
    // Later samples only confirm, accepting the peaks the windows open with.
    for (const auto& sample : later) {
        user.on(sample, "744", [](const AnalysisWindow& w) { w.finish(); });
        user.on(sample, "1302", [](const AnalysisWindow& w) { w.finish(); });
    }
    std::istringstream in;
    std::ostringstream out;
    user.serve_during(
        [&] {
            // Alignment on the standard (trace 744 within the reference window) is what the method
            // built from these results reproduces in the batch.
            hplc_integration(folder.string(),
                             {.gdgt_meta_set = &set,
                              .edit_metadata = false,
                              .normalize_by_standard = true,
                              .reference_trace = "744",
                              .reference_window = reference_window},
                             {.analyze_group = {}, .edit_metadata = {}, .in = &in, .out = &out});
        },
        60000);
}

// Three folders, one for the interactive run, one for the batch and one for the method file; out
// collects the batch's console output.
class MethodBatchTest : public ::testing::Test {
protected:
    // S1 plus copies shifted by +0.06 and −0.08 min.
    void write_samples(const TempFolder& folder) const {
        folder.write("S1.csv", testing::default_sample_csv());
        folder.write("S2.csv", testing::default_sample_csv(0.06));
        folder.write("S3.csv", testing::default_sample_csv(-0.08));
    }

    // Without a method path the stamp stays default; with one, method_stamp derives it from that
    // file and the version 9.8.7, which the audit checks read back.
    BatchResult batch(const model::Method& method, const fs::path& method_path = {}) {
        const model::MethodStamp stamp =
            method_path.empty() ? model::MethodStamp{} : method_stamp(method_path, "9.8.7");
        return integrate_with_method(method, batch_folder.path().string(), {.stamp = stamp, .out = &out});
    }

    TempFolder interactive_folder;
    TempFolder batch_folder;
    TempFolder method_folder;
    std::ostringstream out;
};

TEST_F(MethodBatchTest, ABatchRunReproducesTheInteractiveRunWhosePicksMadeTheMethod) {
    write_samples(interactive_folder);
    write_samples(batch_folder);
    model::GdgtMetaSet set = testing::two_group_set();
    run_interactively(interactive_folder.path(), set, {"S2", "S3"});

    std::ostringstream notes;
    // The method is built from the interactive run's outputs, given the normalization and the
    // group set; notes collects the explanations checked below.
    const model::Method method = method_from_results(
        interactive_folder.path() / "Output_Elutra",
        {.normalization = model::MethodNormalization{"744", reference_window}, .groups = testing::two_group_set()},
        notes);
    EXPECT_THAT(notes.str(), HasSubstr("the retention times of S1"));
    EXPECT_THAT(notes.str(), HasSubstr("Alignment: the reference peak lies at 15.0 min in S1."));
    const fs::path method_path = method_folder / "method.json";
    // Saved and loaded again, so the batch runs on what the file holds.
    model::save_method(method, method_path);

    const BatchResult result = batch(model::load_method(method_path), method_path);
    EXPECT_TRUE(result.complete());

    const io::CsvTable interactive = results_of(interactive_folder.path());
    const io::CsvTable batched = results_of(batch_folder.path());
    ASSERT_EQ(batched.names(), interactive.names());
    ASSERT_EQ(batched.row_count, 3U);
    EXPECT_EQ(batched.find("Sample Name")->texts, interactive.find("Sample Name")->texts);
    // Exact equality, not a tolerance.
    for (const char* compound : {"Standard", "GDGT-0", "GDGT-1", "GDGT-1b"}) {
        // The same detected peaks fitted the same way: equal to the last digit.
        EXPECT_EQ(batched.find(compound)->numbers, interactive.find(compound)->numbers) << compound;
    }
    for (const char* sample : {"S1", "S2", "S3"}) {
        const std::string record = std::string("Individual Samples/") + sample + ".json";
        // Records are compared as JSON text, so the batch must store the same keys and the same
        // values.
        EXPECT_EQ(io::to_json_text(json_of(batch_folder / ("Output_Elutra/" + record)), 0),
                  io::to_json_text(json_of(interactive_folder / ("Output_Elutra/" + record)), 0))
            << sample;
        for (const char* group : {"Reference", "isoGDGTs"}) {
            // The same page as the interactive run saves, not the window the batch never showed.
            const fs::path figure = fs::path("Output_Elutra") / "Figures_Elutra" / (std::string(sample) + "_" + group + ".png");
            const QImage batched_figure(QString::fromStdString((batch_folder / figure).string()));
            ASSERT_FALSE(batched_figure.isNull()) << figure;
            // Only the size is compared, not the pixels.
            EXPECT_EQ(batched_figure.size(), QImage(QString::fromStdString((interactive_folder / figure).string())).size())
                << figure;
        }
    }
}

// A folder that elutes 0.4 min later than the picks, more than their tolerance: aligned on the
// standard, every compound is still found, at its own time.
TEST_F(MethodBatchTest, PicksFollowTheStandardOfAFolderThatElutesLater) {
    // Both samples elute late: S1 by 0.4 min, S2 by 0.46.
    batch_folder.write("S1.csv", testing::default_sample_csv(0.4));
    batch_folder.write("S2.csv", testing::default_sample_csv(0.46));
    model::Method method;
    method.normalization = model::MethodNormalization{"744", reference_window, 15.0};
    method.groups = {{"Reference", reference_window}, {"isoGDGTs", {io::Number(20.0), io::Number(35.0)}}};
    // Each compound gives its name, group, trace, expected time and 0.25; a raw shift of 0.4
    // exceeds 0.25, so the peaks are found only after alignment on the standard.
    method.compounds = {{"Standard", "Reference", "744", 15.0, 0.25},
                        {"GDGT-0", "isoGDGTs", "1302", 25.0, 0.25},
                        {"GDGT-1", "isoGDGTs", "1300", 27.0, 0.25},
                        {"GDGT-1b", "isoGDGTs", "1300", 28.0, 0.25}};

    const BatchResult result = batch(method);
    ASSERT_EQ(result.samples.size(), 2U);
    for (const auto& sample : result.samples) EXPECT_TRUE(sample.not_found.empty()) << sample.sample_name;
    // Times on the folder's own axis: S2 is aligned on S1, which elutes 0.4 min late.
    for (const char* sample : {"S1", "S2"}) {
        const io::JsonDocument record =
            json_of(batch_folder / "Output_Elutra" / "Individual Samples" / (std::string(sample) + ".json"));
        // GDGT-1b sits at 28.4 in S1; S2's 28.46 is aligned on S1, so both read 28.4.
        EXPECT_NEAR(record["isoGDGTs"]["GDGT-1b"]["Retention Time"][0].GetDouble(), 28.4, 1e-9) << sample;
    }
}

TEST_F(MethodBatchTest, ACompoundNotFoundStaysEmptyIsListedAndAuditedAndTheRunResumes) {
    // Judged by the checks below, the second argument says whether GDGT-2 is present: S1 has it,
    // S2 does not.
    batch_folder.write("S1.csv", testing::gdgt2_sample_csv(0.0, true));
    batch_folder.write("S2.csv", testing::gdgt2_sample_csv(0.06, false));
    const fs::path method_path = method_folder / "m.json";
    model::save_method(testing::gdgt2_method(), method_path);

    const BatchResult first = batch(model::load_method(method_path), method_path);
    EXPECT_TRUE(first.complete());
    const io::CsvTable table = results_of(batch_folder.path());
    ASSERT_EQ(table.row_count, 2U);
    EXPECT_GT(table.find("GDGT-2")->numbers[0], 0.0);
    EXPECT_TRUE(std::isnan(table.find("GDGT-2")->numbers[1]));  // an empty cell, never 0
    EXPECT_THAT(out.str(), HasSubstr("Not found in S2: GDGT-2."));
    ASSERT_EQ(first.samples.size(), 2U);
    EXPECT_THAT(first.samples[1].not_found, ElementsAre("GDGT-2"));

    const io::JsonDocument audit = json_of(batch_folder / "Output_Elutra" / "Audit" / "S2.json");
    EXPECT_EQ(std::string(audit["Method"]["Path"].GetString()), method_path.string());
    // The hash is written as sha256: followed by the 64 hex digits of a SHA-256 digest.
    EXPECT_EQ(std::string(audit["Method"]["Hash"].GetString()), file_hash(method_path));
    EXPECT_EQ(std::string(audit["Method"]["Hash"].GetString()).size(), std::string("sha256:").size() + 64);
    EXPECT_EQ(std::string(audit["Elutra Version"].GetString()), "9.8.7");
    // An ISO 8601 time in UTC, ending in Z.
    EXPECT_THAT(audit["Date"].GetString(), ::testing::MatchesRegex("20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]T.*Z"));
    EXPECT_EQ(std::string(audit["Status"].GetString()), "integrated");
    const io::JsonValue& iso = audit["Groups"]["isoGDGTs"];
    EXPECT_EQ(std::string(iso["GDGT-2"]["Status"].GetString()), "not found");
    EXPECT_EQ(iso["GDGT-2"]["Expected Retention Time"].GetDouble(), 30.0);
    const io::JsonValue& peak = iso["GDGT-1"]["Peaks"][0];
    // GDGT-1 at 27.0 plus S2's 0.06 shift.
    EXPECT_NEAR(peak["Retention Time"].GetDouble(), 27.06, 1e-9);
    // The audit's area equals the table cell exactly.
    EXPECT_EQ(peak["Area"].GetDouble(), table.find("GDGT-1")->numbers[1]);
    EXPECT_FALSE(std::string(peak["Model"].GetString()).empty());
    EXPECT_TRUE(peak["Flags"].IsArray());

    const std::string report = io::read_text_file(write_batch_report(first, method_stamp(method_path, "9.8.7")));
    EXPECT_THAT(report, HasSubstr("- Method: `" + method_path.string() + "` (" + file_hash(method_path) + ")"));
    // S2's report row has its status, GDGT-2 as not found, an empty cell and links to both
    // figures.
    EXPECT_THAT(report, HasSubstr("| S2 | integrated | GDGT-2 |  | [Reference](<Figures_Elutra/S2_Reference.png>) "
                                  "[isoGDGTs](<Figures_Elutra/S2_isoGDGTs.png>) |"));

    // A second run finds both samples done and adds only its own entry to the run list.
    batch_folder.write("S3.csv", testing::gdgt2_sample_csv(-0.05, true));
    // Cleared, so the Resuming check sees only the second run's output.
    out.str("");
    const BatchResult resumed = batch(model::load_method(method_path), method_path);
    EXPECT_TRUE(resumed.complete());
    // The method's picks drive every sample: no hint about windows opening with earlier picks.
    EXPECT_THAT(out.str(), Not(HasSubstr("Resuming")));
    ASSERT_EQ(resumed.samples.size(), 1U);
    EXPECT_EQ(resumed.samples[0].sample_name, "S3");
    // S3 adds one row to the two already saved.
    EXPECT_EQ(results_of(batch_folder.path()).row_count, 3U);
    // Each run appends one entry, with the samples it handled and their missing compounds.
    const io::JsonDocument runs = json_of(batch_folder / "Output_Elutra" / "method_runs.json");
    ASSERT_EQ(runs["Runs"].Size(), 2U);
    EXPECT_EQ(runs["Runs"][0]["Samples"].Size(), 2U);
    EXPECT_EQ(std::string(runs["Runs"][0]["Samples"][1]["Not Found"][0].GetString()), "GDGT-2");
    EXPECT_EQ(std::string(runs["Runs"][1]["Samples"][0]["Sample Name"].GetString()), "S3");
}

// Every output file of a folder's run, by its path under Output_Elutra, with its bytes; the figures
// by their pixels (PNG bytes need not match to show the same page).
std::map<std::string, std::string> outputs_of(const fs::path& folder) {
    std::map<std::string, std::string> files;
    const fs::path output = folder / "Output_Elutra";
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        const std::string name = fs::relative(entry.path(), output).generic_string();
        if (!entry.is_regular_file() || name == "method_runs.json") continue;  // one entry per run, by design
        if (entry.path().extension() == ".png") {
            const QImage image(QString::fromStdString(entry.path().string()));
            // The decoded pixel buffer, so two PNGs match when size, format and pixels agree,
            // whatever their encoded bytes.
            files[name] = std::string(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        } else {
            files[name] = io::read_text_file(entry.path());
        }
    }
    return files;
}

// A batch stopped after some samples (as a kill would stop it: figures and record of the sample in
// hand written, its row not) and run again ends with the same outputs as one run that was never stopped.
TEST_F(MethodBatchTest, AStoppedBatchResumesWhereItStoppedAndEndsAsAnUnstoppedRunWould) {
    // Seven samples; the second argument is false for i = 1 and i = 4, so S2 and S5 lack GDGT-2.
    const double shifts[] = {0.0, 0.05, -0.04, 0.08, 0.02, -0.07, 0.03};
    for (std::size_t i = 0; i < std::size(shifts); ++i) {
        const std::string file = "S" + std::to_string(i + 1) + ".csv";
        interactive_folder.write(file, testing::gdgt2_sample_csv(shifts[i], i % 3 != 1));
        batch_folder.write(file, testing::gdgt2_sample_csv(shifts[i], i % 3 != 1));
    }
    const model::Method method = testing::gdgt2_method();
    // A fixed stamp, so the audits of both folders can match byte for byte.
    const model::MethodStamp stamp{.path = "m.json", .hash = "sha256:0", .elutra_version = "1", .date = "2026-01-01"};
    std::vector<std::size_t> reported;
    // The unstopped reference run, in the other folder; progress must arrive once per sample,
    // numbered 1 to 7.
    const BatchResult whole = integrate_with_method(method, interactive_folder.path().string(),
                                                    {.stamp = stamp, .out = &out, .progress = [&](const BatchProgress& p) {
                                                         reported.push_back(p.done);
                                                         EXPECT_EQ(p.total, std::size(shifts));
                                                     }});
    EXPECT_TRUE(whole.complete());
    EXPECT_THAT(reported, ElementsAre(1, 2, 3, 4, 5, 6, 7));  // in order, once each

    // Throws Cancelled from the progress callback when it reports the given count.
    const auto stop_at = [](std::size_t sample) {
        return [sample](const BatchProgress& progress) {
            if (progress.done == sample) throw Cancelled("killed");
        };
    };
    EXPECT_THROW(integrate_with_method(method, batch_folder.path().string(),
                                       {.stamp = stamp, .out = &out, .progress = stop_at(3)}),
                 Cancelled);
    // The first run saved S1 and S2; the sample in hand when the callback threw has no row.
    EXPECT_EQ(results_of(batch_folder.path()).row_count, 2U);
    EXPECT_THROW(integrate_with_method(method, batch_folder.path().string(),
                                       {.stamp = stamp, .out = &out, .progress = stop_at(2)}),
                 Cancelled);
    // The second run adds one more row before it stops.
    EXPECT_EQ(results_of(batch_folder.path()).row_count, 3U);
    const BatchResult rest = integrate_with_method(method, batch_folder.path().string(), {.stamp = stamp, .out = &out});
    EXPECT_TRUE(rest.complete());
    // The last run handles only S4 to S7.
    ASSERT_EQ(rest.samples.size(), 4U);
    EXPECT_EQ(rest.samples.front().sample_name, "S4");

    const auto expected = outputs_of(interactive_folder.path());
    const auto resumed = outputs_of(batch_folder.path());
    EXPECT_EQ(expected.size(), 1U + 7U + 7U + 14U);  // the table, records, audits and figures
    ASSERT_EQ(resumed.size(), expected.size());
    for (const auto& [name, content] : expected) {
        const auto found = resumed.find(name);
        ASSERT_NE(found, resumed.end()) << name;
        EXPECT_TRUE(found->second == content) << name;
    }
}

TEST_F(MethodBatchTest, ASampleThatCannotBeAnalysedIsReportedAndTheRunIsNotComplete) {
    batch_folder.write("S1.csv", testing::default_sample_csv());
    // S2 lacks trace 1300: its isoGDGTs group cannot be analysed.
    batch_folder.write("S2.csv", testing::sample_csv({{"744.0", {{15.0, 1000.0}}}, {"1302.0", {{25.0, 800.0}}}}));
    model::Method method = testing::gdgt2_method();
    method.compounds.pop_back();

    const BatchResult result = batch(method);
    EXPECT_FALSE(result.complete());
    ASSERT_EQ(result.samples.size(), 2U);
    // S1 has no failure.
    EXPECT_TRUE(result.samples[0].failure.empty());
    EXPECT_THAT(result.samples[1].failure, HasSubstr("1300"));
    EXPECT_THAT(out.str(), HasSubstr("Failed: S2: "));
    const io::CsvTable table = results_of(batch_folder.path());
    // S2 still gets a row: its Reference group gives an area, and its isoGDGTs cells stay empty.
    EXPECT_TRUE(std::isnan(table.find("GDGT-1")->numbers[1]));
    EXPECT_GT(table.find("Standard")->numbers[1], 0.0);
    const io::JsonDocument audit = json_of(batch_folder / "Output_Elutra" / "Audit" / "S2.json");
    // The audit records the failure too.
    EXPECT_EQ(std::string(audit["Status"].GetString()), "failed");
}

// Records and audits are written in the background; a file that cannot be written still stops the
// run with its error, and only the samples whose files are all on disk have rows.
TEST_F(MethodBatchTest, AFileThatCannotBeWrittenStopsTheRunAndTheSamplesBeforeItKeepTheirRows) {
    // One run per blocked file, each in its own folder.
    const std::string blocked_files[] = {"Individual Samples/S2.json", "Audit/S2.json"};
    for (const std::string& blocked : blocked_files) {
        SCOPED_TRACE(blocked);
        const TempFolder folder;
        write_samples(folder);
        const fs::path output = folder / "Output_Elutra";
        // A directory at the file's path makes that write fail.
        fs::create_directories(output / blocked);  // a folder where the file should go
        std::vector<std::string> saved;
        EXPECT_THROW(integrate_with_method(testing::gdgt2_method(), folder.path().string(),
                                           {.out = &out,
                                            .progress = [&](const BatchProgress& p) { saved.push_back(p.sample_name); }}),
                     WriteError);
        // Only S1 reported progress; S2's files could not all be written.
        EXPECT_THAT(saved, ElementsAre("S1"));
        const io::CsvTable table = results_of(folder.path());
        EXPECT_EQ(table.row_count, 1U);
        EXPECT_TRUE(fs::is_regular_file(output / "Individual Samples" / "S1.json"));
        EXPECT_EQ(std::string(json_of(output / "Audit" / "S1.json")["Sample Name"].GetString()), "S1");
        // The run stopped at S2, so S3 was never processed.
        EXPECT_FALSE(fs::exists(output / "Audit" / "S3.json"));
    }
}

// The command fails (a non-zero exit) while a sample fails, and passes once every sample is done.
TEST_F(MethodBatchTest, TheIntegrateCommandFailsUnlessEverySampleWasProcessed) {
    batch_folder.write("S1.csv", testing::default_sample_csv());
    batch_folder.write("S2.csv", testing::sample_csv({{"744.0", {{15.0, 1000.0}}}, {"1302.0", {{25.0, 800.0}}}}));
    model::Method method = testing::gdgt2_method();
    method.compounds.pop_back();
    const fs::path method_path = method_folder / "m.json";
    model::save_method(method, method_path);
    // A fresh App per call; CLI11 reads a vector of arguments from its back, so this is integrate
    // --method with the method file, then the folder.
    const auto integrate = [&] {
        CLI::App app;
        add_method_commands(app, "9.8.7");
        app.parse(
            std::vector<std::string>{batch_folder.path().string(), method_path.string(), "--method", "integrate"});
    };
    // S2 fails, so the command throws.
    EXPECT_THROW(integrate(), Error);
    batch_folder.write("S3.csv", testing::default_sample_csv(0.04));
    // With S2 gone and S3 added, S1 is already done and S3 succeeds, so every sample is processed.
    fs::remove(batch_folder / "S2.csv");
    EXPECT_NO_THROW(integrate());
}

}  // namespace
}  // namespace elutra::integration
