/*
 * Tests the FID result files. round_dict_floats rounds the stored numbers, save_json and load_json
 * handle the JSON file, and output_csv writes the area and retention time tables. save_results and
 * load_results wrap saving and loading and report problems to a stream. delete_samples rewrites
 * the JSON file without the matching samples. The peak and sample helpers build records whose long
 * fractions, non-ASCII text and NaN values exercise rounding, escaping and NaN handling in every
 * test.
 */
#include "fid/result_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "fid/import_data.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The long fractions in the areas, spread, parameters and covariance show what rounding touches.
// With automatic false, best_fit_area stays empty, which the tables show as an empty area cell.
PeakResult peak(double area, double time, bool automatic = true) {
    PeakResult result;
    if (automatic) result.best_fit_area = area;
    result.median_area = area;
    result.mean_area = area;
    result.standard_deviation = 0.123456789;
    result.ensemble_members = 100;
    result.model.name = "single";
    result.model.x = {1.234567891, 1.3};
    result.model.y = {0.5, 0.25};
    result.model.params = {10.123456789, 1.25, 0.0212345678};
    result.model.pcov = Eigen::MatrixXd::Constant(3, 3, 1e-7 / 3);
    result.model.error = 0.0123456789;
    result.retention_time = time;
    return result;
}

// Every sample carries non-ASCII metadata and a NaN in its raw data, so each test also covers
// escaping and NaN writing.
SampleRecord sample(std::vector<std::pair<std::string, PeakEntry>> entries) {
    SampleRecord record;
    record.metadata.insert_or_assign("Operator", std::string("J\xc3\xb6rg"));
    record.raw_data.columns = {{"Time (min)", {0.0, 0.5}}, {"Value (pA)", {1.0, nan_value}}};
    ProcessedData processed;
    for (auto& [label, entry] : entries) processed.insert_or_assign(label, entry);
    record.processed_data = processed;
    return record;
}

TEST(FidResultRounding, RoundsStoredNumbersButNotModelArrays) {
    RunData run;
    SampleRecord record = sample({{"C20", peak(12.3456789, 2.000049999)}, {"C22", MissingPeak{}},
                                  {"C24", peak(0.0212345678, 3.0)}});
    // These values cover an exact tie at each end, ordinary rounding, NaN and a negative just past
    // a tie.
    record.raw_data.columns = {{"t", {0.03125, 0.09375, 1.23456789, nan_value, -2.00005001}}};
    run.samples.insert_or_assign("S1", record);
    run.integration_metadata = IntegrationMetadata{{"C20"}, {2.123456}, std::pair(2.99999, 17.000051), "t", "t"};

    const RunData rounded = round_dict_floats(run);
    // Ties go to the even neighbour: 312.5 -> 312 and 937.5 -> 938.
    EXPECT_EQ(rounded.samples.at("S1").raw_data.column("t")[0], 0.0312);
    EXPECT_EQ(rounded.samples.at("S1").raw_data.column("t")[1], 0.0938);
    EXPECT_EQ(rounded.samples.at("S1").raw_data.column("t")[2], 1.2346);
    EXPECT_TRUE(std::isnan(rounded.samples.at("S1").raw_data.column("t")[3]));
    // -2.00005001 lies just past the halfway point at the fifth decimal, so it rounds away from
    // zero to -2.0001 rather than being treated as a tie.
    EXPECT_EQ(rounded.samples.at("S1").raw_data.column("t")[4], -2.0001);

    const auto& result = std::get<PeakResult>(rounded.samples.at("S1").processed_data->at("C20"));
    // Areas and the standard deviation keep six significant digits: 12.3456789 becomes 12.3457 and
    // 0.123456789 becomes 0.123457.
    EXPECT_EQ(*result.best_fit_area, 12.3457);
    EXPECT_EQ(result.median_area, 12.3457);
    EXPECT_EQ(result.standard_deviation, 0.123457);
    // Areas keep six significant digits, however small they are.
    const auto& small = std::get<PeakResult>(rounded.samples.at("S1").processed_data->at("C24"));
    EXPECT_EQ(*small.best_fit_area, 0.0212346);
    EXPECT_EQ(small.mean_area, 0.0212346);
    // Retention times and the fit error are rounded to four decimals: 2.000049999 falls below the
    // halfway point and gives 2.0, and 0.0123456789 gives 0.0123.
    EXPECT_EQ(result.retention_time, 2.0);
    EXPECT_EQ(result.model.error, 0.0123);
    EXPECT_EQ(result.ensemble_members, 100);
    // The input's model is the reference, which shows that x, params and pcov come through
    // unrounded although they have more digits than any rounding rule keeps.
    const FitCandidate& original = std::get<PeakResult>(run.samples.at("S1").processed_data->at("C20")).model;
    EXPECT_EQ(result.model.x, original.x);
    EXPECT_EQ(result.model.params, original.params);
    EXPECT_TRUE((result.model.pcov.array() == original.pcov.array()).all());
    EXPECT_EQ(std::get<MissingPeak>(rounded.samples.at("S1").processed_data->at("C22")), MissingPeak{});
    EXPECT_EQ(rounded.integration_metadata->retention_times, std::vector<double>{2.1235});
    // The x limits use four decimals as well: 2.99999 becomes 3.0 and 17.000051 becomes 17.0001.
    EXPECT_EQ(rounded.integration_metadata->x_limits, std::pair(3.0, 17.0001));
}

TEST(FidResultFiles, JsonIsIndentedByFourWithEscapesAndNanTokens) {
    const elutra::testing::TempFolder dir;
    const fs::path folder = dir.path() / "Elutra output";
    RunData run;
    run.samples.insert_or_assign("S\xc2\xb5", sample({{"C20", peak(1.5, 2.0)}}));
    // The target folder does not exist yet, and its name contains a space; save_json writes
    // FID_output.json into it.
    save_json(run, folder);
    const std::string text = io::read_text_file(folder / "FID_output.json");
    EXPECT_THAT(text, HasSubstr("{\n    \"Samples\": {\n        \"S\\u00B5\": {\n"));
    EXPECT_THAT(text, HasSubstr("\"Operator\": \"J\\u00F6rg\""));
    // Whole doubles get a trailing .0, and NaN is written as the bare token NaN, which load_json
    // reads back.
    EXPECT_THAT(text, HasSubstr("\"Value (pA)\": [\n                    1.0,\n                    NaN\n"));
    EXPECT_EQ(text.find_first_of("\xc2\xb5\xc3"), std::string::npos) << "only ASCII in the file";
    const std::optional<RunData> back = load_json(folder);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->samples.keys(), std::vector<std::string>{"S\xc2\xb5"});
}

// The tailed model is one more name in the same keys: its four parameters and 4 × 4 covariance
// come back as they were written.
TEST(FidResultFiles, ATailedModelIsStoredUnderItsNameAndReadBack) {
    const elutra::testing::TempFolder dir;
    const fs::path folder(dir.path());
    PeakResult tailed = peak(1.5, 2.0);
    tailed.model.name = "tailed";
    tailed.model.params = {10.123456789, 1.25, 0.0212345678, 0.0301234567};
    tailed.model.pcov = Eigen::MatrixXd::Identity(4, 4) * 1e-8;
    tailed.model.pcov(3, 1) = tailed.model.pcov(1, 3) = -2.5e-9;
    RunData run;
    run.samples.insert_or_assign("S1", sample({{"C20", tailed}}));
    save_json(run, folder);
    EXPECT_THAT(io::read_text_file(folder / "FID_output.json"), HasSubstr("\"name\": \"tailed\""));
    const std::optional<RunData> back = load_json(folder);
    ASSERT_TRUE(back);
    const FitCandidate& model = std::get<PeakResult>(back->samples.at("S1").processed_data->at("C20")).model;
    EXPECT_EQ(model.name, "tailed");
    EXPECT_EQ(model.params, tailed.model.params);
    ASSERT_EQ(model.pcov.rows(), 4);
    EXPECT_TRUE((model.pcov.array() == tailed.model.pcov.array()).all());
}

// Label columns are sorted by code point, so C10 comes before C8 and C9. A missing peak of either
// style leaves its cell empty, and so does a sample without processed data. A sample name
// containing a comma is quoted.
TEST(FidResultFiles, TablesSortLabelsByCodePointAndLeaveGapsEmpty) {
    const elutra::testing::TempFolder dir;
    const fs::path folder(dir.path());
    RunData run;
    run.samples.insert_or_assign("A", sample({{"C8", peak(100.0, 8.0)}, {"C10", peak(1e-05, 10.0)}}));
    // B's C10 has no best-fit area, so its area cell is empty while its retention time of 10.25 is
    // still written.
    run.samples.insert_or_assign("B", sample({{"C9", MissingPeak{}}, {"C10", peak(2.5, 10.25, false)}}));
    run.samples.insert_or_assign("C, quoted", sample({{"C9", MissingPeak{MissingPeak::Style::manual}}}));
    SampleRecord untouched;
    run.samples.insert_or_assign("D", untouched);
    output_csv(run, folder);
    EXPECT_EQ(io::read_text_file(folder / "output_peak_areas.csv"),
              "Lab ID,C10,C8,C9\nA,1e-05,100.0,\nB,,,\n\"C, quoted\",,,\nD,,,\n");
    EXPECT_EQ(io::read_text_file(folder / "output_retention_times.csv"),
              "Lab ID,C10,C8,C9\nA,10.0,8.0,\nB,10.25,,\n\"C, quoted\",,,\nD,,,\n");
}

TEST(FidResultFiles, SaveResultsReportsAWriteFailureInsteadOfThrowing) {
    const elutra::testing::TempFolder dir;
    const fs::path blocker = dir.path() / "not a folder";
    io::write_file_atomically(blocker, "x");
    std::ostringstream out;
    // A regular file stands where the output folder should be. save_results catches the write
    // error and prints it to the given stream instead of throwing.
    EXPECT_NO_THROW(save_results(RunData{}, blocker, out));
    EXPECT_THAT(out.str(), ::testing::StartsWith("Error saving JSON: "));

    // With a path whose parent is a real folder, the same call creates "out" and writes the JSON
    // file.
    save_results(RunData{}, blocker.parent_path() / "out", out);
    EXPECT_TRUE(fs::exists(blocker.parent_path() / "out" / "FID_output.json"));
}

TEST(FidResultFiles, LoadResultsListsSamplesAndProcessedOnes) {
    const elutra::testing::TempFolder dir;
    const fs::path folder(dir.path());
    RunData run;
    run.samples.insert_or_assign("A", sample({{"C8", peak(1.0, 8.0)}}));
    run.samples.insert_or_assign("B", SampleRecord{});
    save_json(run, folder);
    std::ostringstream out;
    // Both samples come back, including B with no processed data. With both flags set, the names
    // are printed one per line in file order.
    const auto loaded = load_results(folder / "FID_output.json", true, true, out);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->samples.size(), 2u);
    EXPECT_THAT(out.str(), HasSubstr("A\nB\n"));
    // A missing file gives an empty optional rather than an exception.
    EXPECT_FALSE(load_results(folder / "missing.json", true, true, out));
}

TEST(FidDeleteSamples, RemovesMatchesReportsEachAndAlwaysRewrites) {
    struct Case {
        std::vector<std::string> fragments;
        std::vector<std::string> remaining;
        std::string report;
    };
    // Matching is a case-sensitive substring test, so "RUN" matches nothing and "lan" matches
    // "blank". Each fragment is checked against the samples as first read. With "_a" and "run1",
    // run1_a is therefore reported for both fragments, while run1_b is reported once.
    const Case cases[] = {
        {{"run1"}, {"blank"},
         "Deleted sample: run1_a  (matched 'run1')\nDeleted sample: run1_b  (matched 'run1')\n"},
        {{"zzz"}, {"run1_a", "blank", "run1_b"}, "Could not delete any samples matching 'zzz'\n"},
        {{"_a", "run1"}, {"blank"},
         "Deleted sample: run1_a  (matched '_a')\nDeleted sample: run1_a  (matched 'run1')\n"
         "Deleted sample: run1_b  (matched 'run1')\n"},
        {{"RUN"}, {"run1_a", "blank", "run1_b"}, "Could not delete any samples matching 'RUN'\n"},
        {{"lan"}, {"run1_a", "run1_b"}, "Deleted sample: blank  (matched 'lan')\n"},
    };
    for (const Case& c : cases) {
        const elutra::testing::TempFolder dir;
        const fs::path file = dir.path() / "FID_output.json";
        // Written compactly with an extra key: the rewrite must keep what it does not know, with indent 4.
        io::write_file_atomically(file,
                                  R"({"Samples":{"run1_a":{"x":1.5},"blank":{"x":NaN},"run1_b":{}},"Other":[1,2]})");
        std::ostringstream out;
        delete_samples(file, c.fragments, out);
        EXPECT_EQ(out.str(), c.report);
        const io::JsonDocument json = io::read_json_file(file);
        std::vector<std::string> names;
        for (const auto& member : json["Samples"].GetObject()) names.emplace_back(member.name.GetString());
        // The remaining samples keep their file order.
        EXPECT_EQ(names, c.remaining) << c.fragments.front();
        EXPECT_TRUE(json.HasMember("Other"));
        // The file is rewritten with a four-space indent even when nothing matched, and unknown
        // keys such as "Other" are carried through.
        EXPECT_THAT(io::read_text_file(file), HasSubstr("{\n    \"Samples\": {"));
    }
}

TEST(FidDeleteSamples, MissingFileAndFileWithoutSamples) {
    const elutra::testing::TempFolder dir;
    const fs::path missing = dir.path() / "none.json";
    try {
        delete_samples(missing, {"a"});
        FAIL() << "expected FileNotFound";
    } catch (const FileNotFound& e) {
        // A missing file raises FileNotFound naming the path in quotes, not a generic parse error.
        EXPECT_EQ(std::string(e.what()), "No such file: '" + missing.string() + "'");
    }
    const fs::path other = dir.path() / "other.json";
    io::write_file_atomically(other, R"({"Integration Metadata":{}})");
    std::ostringstream out;
    delete_samples(other, {"a"}, out);
    EXPECT_EQ(out.str(), "Could not delete any samples matching 'a'\n");
    // A document without a "Samples" key reports no match for each fragment, and is still
    // rewritten in indented form.
    EXPECT_EQ(io::read_text_file(other), "{\n    \"Integration Metadata\": {}\n}");
}

}  // namespace
}  // namespace elutra::fid
