/*
 * Tests the JSON form of a run's result data. example_run builds one sample with plain and nested
 * metadata, raw columns holding a NaN, one fitted peak, both styles of missing peak, a free-form
 * entry and integration settings. json_text writes a RunData through to_json with four-space
 * indentation. The tests check the written text piece by piece, parse it back with
 * run_data_from_json and compare the whole RunData, and feed layouts that must raise ParseError.
 */
#include "fid/run_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::fid {
namespace {

// A NaN in the raw signal checks that the writer emits it as a bare NaN token, which plain JSON
// has no form for.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The round-trip test puts this into a covariance entry to show a non-finite number comes back
// unchanged.
constexpr double inf = std::numeric_limits<double>::infinity();

// The covariance is 0.5 on the diagonal, and the error 0.125 is exact in binary, so its written
// text "0.125" is predictable.
FitCandidate single_candidate() {
    FitCandidate c;
    c.name = "single";
    c.x = {1.0, 1.5};
    c.y = {0.25, 1.0};
    c.params = {1.0, 1.5, 0.25};
    c.pcov = Eigen::MatrixXd::Identity(3, 3) * 0.5;
    c.error = 0.125;
    return c;
}

RunData example_run() {
    RunData run;
    SampleRecord record;
    record.metadata.insert_or_assign("Operator", std::string("Zoë"));
    MetadataSection section;
    section.insert_or_assign("Volume:", "1 uL");
    record.metadata.insert_or_assign("Injection", section);
    record.raw_data.columns = {{"Time", {0.0, 0.5}}, {"Signal", {nan, 2.0}}};
    ProcessedData processed;
    // The fields are filled by position: the 100 appears as the number of ensemble members, and a
    // 1.5 appears as the best-fit area.
    PeakResult result{1.5, 1.25, 1.5, 0.5, 100, single_candidate(), 1.5};
    processed.insert_or_assign("C16", result);
    // The two MissingPeak styles are written differently: the automatic one as a bare [NaN] array,
    // the manual one as an object holding a Values array.
    processed.insert_or_assign("C17", MissingPeak{MissingPeak::Style::automatic});
    processed.insert_or_assign("C18", MissingPeak{MissingPeak::Style::manual});
    record.processed_data = processed;
    // The string "3" is expected back as the bare number 3 in the text.
    record.other_entries.insert_or_assign("cluster", "3");
    run.samples.insert_or_assign("S1", record);
    // Labels paired with positions are written as a peak dictionary object mapping C16 to 8.0, and
    // the third member, the x limits, is empty.
    run.integration_metadata = IntegrationMetadata{{"C16", "C17"}, {8.0, 9.0}, std::nullopt, "Time", "Signal"};
    return run;
}

std::string json_text(const RunData& run) {
    io::JsonDocument doc;
    return io::to_json_text(to_json(run, doc.GetAllocator()), 4);
}

TEST(FidRunData, WritesTheResultFileLayout) {
    const std::string text = json_text(example_run());
    const std::string expected_head =
        "{\n"
        "    \"Samples\": {\n"
        "        \"S1\": {\n"
        "            \"Metadata\": {\n"
        "                \"Operator\": \"Zo\\u00EB\",\n"
        "                \"Injection\": {\n"
        "                    \"Volume:\": \"1 uL\"\n"
        "                }\n"
        "            },\n"
        "            \"Raw Data\": {\n"
        "                \"Time\": [\n"
        "                    0.0,\n"
        "                    0.5\n"
        "                ],\n"
        "                \"Signal\": [\n"
        "                    NaN,\n";
    // Only the head, up to the first Signal value, is compared exactly, and the rest is checked as
    // separate fragments.
    EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
    for (const char* piece :
         {"\"Peak Area - best fit\": 1.5,\n", "\"Peak Area - number of ensemble members\": 100,\n",
          "\"error\": 0.125,\n                        \"multi_flag\": false,\n"
          "                        \"idx_interest\": null\n",
          "\"C17\": [\n                    NaN\n                ],",
          "\"C18\": {\n                    \"Values\": [\n                        NaN\n",
          "\"cluster\": 3\n", "\"peak dictionary\": {\n            \"C16\": 8.0,"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    }
}

TEST(FidRunData, ReadsBackWhatItWrote) {
    RunData run = example_run();
    run.samples.at("S1").raw_data.columns[1].values[0] = 3.0;  // NaN never compares equal
    // Switching the model to the multi form with idx_interest set, and making one covariance entry
    // infinite, checks fields that example_run leaves at their defaults.
    auto& record = std::get<PeakResult>(*run.samples.at("S1").processed_data->find("C16"));
    record.model.pcov(0, 1) = inf;
    record.model.name = "multi";
    record.model.multi_flag = true;
    record.model.idx_interest = 2;
    record.best_fit_area.reset();  // the manual form
    const io::JsonDocument parsed = io::parse_json(json_text(run));
    EXPECT_EQ(run_data_from_json(parsed), run);

    // A stored label list with x limits, as the manual road keeps it.
    RunData listed;
    // With no positions but with x limits, the labels are written as a plain JSON array instead of
    // an object.
    listed.integration_metadata = IntegrationMetadata{{"C20", "C22"}, {}, std::pair{5.0, 9.0}, "t", "s"};
    const std::string text = json_text(listed);
    EXPECT_NE(text.find("\"peak dictionary\": [\n            \"C20\",\n            \"C22\"\n        ],"), std::string::npos);
    EXPECT_EQ(run_data_from_json(io::parse_json(text)), listed);
}

TEST(FidRunData, RejectsALayoutItCannotRead) {
    // Each text breaks the layout once: Samples is an array, a raw column is a string, a processed
    // entry is an array other than the [NaN] form, and the peak dictionary is a number.
    for (const char* text : {R"({"Samples": []})", R"({"Samples": {"a": {"Raw Data": {"t": "x"}}}})",
                             R"({"Samples": {"a": {"Processed Data": {"C1": [1.0]}}}})",
                             R"({"Integration Metadata": {"peak dictionary": 3}})"}) {
        EXPECT_THROW(run_data_from_json(io::parse_json(text)), ParseError) << text;
    }
}

}  // namespace
}  // namespace elutra::fid
