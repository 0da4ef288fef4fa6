/*
 * Tests ResultStore, which keeps FID_output.json current one sample at a time. After every put,
 * the file must match byte for byte what save_json writes for the whole content. A new store
 * indexes an existing file and goes on from where it stopped. The constructor checks the file: a
 * final entry cut short by a killed save is dropped with a message and the rest is kept. Any other
 * damage raises ParseError and leaves the file as it was.
 */
#include "fid/result_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "fid/import_data.hpp"
#include "fid/result_files.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// A record with everything the file can hold: text to escape, NaN, both kinds of missing peak and
// a key the file only carries along.
SampleRecord record(double scale, bool with_results = true) {
    SampleRecord r;
    r.metadata.insert_or_assign("Operator", std::string("J\xc3\xb6rg"));
    MetadataSection instrument;
    instrument.insert_or_assign("Name", "GC \"1\"");
    r.metadata.insert_or_assign("Instrument", instrument);
    r.raw_data.columns = {{"Time (min)", {0.0, 0.5, 1.0}}, {"Value (pA)", {1.0 * scale, nan_value, 3.25}}};
    r.other_entries.insert_or_assign("cluster", "\"B\"");
    if (!with_results) return r;
    const PeakResult peak{.best_fit_area = 12.5 * scale,
                          .median_area = 12.0,
                          .ensemble_members = 100,
                          .model = {.name = "single", .x = {0.5, 1.0}, .y = {2.0, 1.0}, .params = {2.0, 0.75, 0.1},
                                    .pcov = Eigen::MatrixXd::Identity(3, 3)},
                          .retention_time = 0.75};
    r.processed_data = ProcessedData{};
    r.processed_data->insert_or_assign("C20", peak);
    r.processed_data->insert_or_assign("C22", MissingPeak{});
    r.processed_data->insert_or_assign("C24", MissingPeak{MissingPeak::Style::manual});
    return r;
}

// Gives the label list, their retention times, default x limits and the two raw data column names.
IntegrationMetadata metadata() { return {{"C20", "C22", "C24"}, {0.75, 1.5, 2.25}, {}, "Time (min)", "Value (pA)"}; }

// The text save_json writes for the content.
std::string saved_text(const RunData& content) {
    testing::TempFolder other;
    save_json(content, other.path());
    return io::read_text_file(other.path() / result_file_name);
}

// Records compare as their JSON text: NaN is not equal to itself.
std::string text_of(const SampleRecord& r) {
    io::JsonDocument document;
    return io::to_json_text(to_json(r, document.GetAllocator()), 0);
}

struct StoreFolder {
    testing::TempFolder folder;
    // The store writes this file inside folder; out collects the messages the store prints.
    fs::path file = folder.path() / result_file_name;
    std::ostringstream out;
    std::string text() const { return io::read_text_file(file); }
};

TEST(FidResultStore, EverySaveLeavesExactlyWhatSaveJsonWritesAndReopensWhereItStopped) {
    StoreFolder f;
    RunData expected;
    expected.integration_metadata = metadata();
    {
        // This store is destroyed at the end of the block, so the store below has only the file on
        // disk to start from.
        ResultStore store(f.folder.path(), f.out);
        EXPECT_FALSE(store.exists());
        for (const std::string name : {"S1", "S\xc3\xa9 2"}) {
            const SampleRecord r = record(static_cast<double>(expected.samples.size() + 1));
            store.put(name, r, metadata());
            expected.samples.insert_or_assign(name, r);
            // Each put with the run's metadata must leave exactly the text of a full save of every
            // sample so far.
            ASSERT_EQ(f.text(), saved_text(expected)) << "after " << name;
            EXPECT_EQ(text_of(store.read(name)), text_of(r));
        }
        EXPECT_EQ(store.summary().samples.keys(), expected.samples.keys());
        EXPECT_EQ(store.summary().integration_metadata, expected.integration_metadata);
    }
    // A later run indexes the file and goes on; its own labels do not replace the file's.
    ResultStore store(f.folder.path(), f.out);
    IntegrationMetadata other = metadata();
    other.labels = {"X1", "X2", "X3"};
    store.put("S3", record(3.0), other);
    expected.samples.insert_or_assign("S3", record(3.0));
    EXPECT_EQ(f.text(), saved_text(expected));
    // Loading the file and saving it again must give the same text, so the store writes nothing
    // load_json cannot read back.
    EXPECT_EQ(saved_text(*load_json(f.folder.path())), saved_text(expected));
    // The summary keeps what the tables and run records need, not the raw data or fit curves.
    const SampleRecord& summary = store.summary().samples.at("S1");
    EXPECT_TRUE(summary.raw_data.columns.empty());
    const auto& peak = std::get<PeakResult>(summary.processed_data->at("C20"));
    EXPECT_EQ(peak.best_fit_area, 12.5);
    EXPECT_EQ(peak.retention_time, 0.75);
    EXPECT_TRUE(peak.model.x.empty());
    EXPECT_EQ(summary.other_entries.at("cluster"), "\"B\"");
    // A clean file and clean puts print nothing.
    EXPECT_EQ(f.out.str(), "");
}

TEST(FidResultStore, ASampleStoredWithoutResultsIsReplacedInPlaceAndLaterEntriesStayReadable) {
    StoreFolder f;
    RunData content;
    content.integration_metadata = metadata();
    content.samples.insert_or_assign("a", record(1.0));
    content.samples.insert_or_assign("b", record(2.0, false));
    content.samples.insert_or_assign("c", record(3.0));
    save_json(content, f.folder.path());

    ResultStore store(f.folder.path(), f.out);
    // b was stored without processed data; putting it again with results must replace its entry
    // where it stands and keep the order a, b, c.
    store.put("b", record(2.0), std::nullopt);
    content.samples.at("b") = record(2.0);
    EXPECT_EQ(f.text(), saved_text(content));
    // c is read back after b's entry grew, so the store must still find c's bytes after the
    // rewrite.
    EXPECT_EQ(text_of(store.read("c")), text_of(record(3.0)));
    // With nullopt metadata, the file keeps the integration metadata already stored.
    store.put("d", record(4.0), std::nullopt);
    content.samples.insert_or_assign("d", record(4.0));
    EXPECT_EQ(f.text(), saved_text(content));
    EXPECT_EQ(text_of(store.read("d")), text_of(record(4.0)));
}

// The file while a save of sample c was under way: the stored a and b, then the bytes the kill left.
struct CutSave {
    std::string before;   // the file with a and b
    std::string after;    // the file with a, b and c
    std::string prefix;   // what both share
    std::string entry;    // c's entry as the save writes it
    std::string closing;  // the end of the file after the last entry
};

// c is the last sample, so the three-sample text is the two-sample text with c's entry inserted
// where the two first differ. Hence after equals prefix + entry + closing, and before equals
// prefix + closing.
CutSave cut_save() {
    RunData two;
    two.integration_metadata = metadata();
    two.samples.insert_or_assign("a", record(1.0));
    two.samples.insert_or_assign("b", record(2.0));
    RunData three = two;
    three.samples.insert_or_assign("c", record(3.0));
    CutSave cut{saved_text(two), saved_text(three), {}, {}, {}};
    std::size_t shared = 0;
    while (cut.before[shared] == cut.after[shared]) ++shared;
    cut.prefix = cut.before.substr(0, shared);
    cut.closing = cut.before.substr(shared);
    cut.entry = cut.after.substr(shared, cut.after.size() - cut.before.size());
    return cut;
}

TEST(FidResultStore, AnEntryCutShortByAKillIsDroppedWithAMessageAndNothingElseIsLost) {
    const CutSave cut = cut_save();
    // Most cases below have the finished file's length: the closing part is already at its final
    // offset, and the gap before it holds part of the entry, the old closing bytes, or zero bytes.
    const std::size_t hole = cut.entry.size() - cut.closing.size();
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    // While the entry's key is incomplete, the tail is reported as loose bytes. Once the key is
    // there, it is reported as an unfinished entry for 'c'.
    const std::vector<Case> cases{
        {"closing part written ahead, entry not yet", cut.before + std::string(hole, '\0') + cut.closing,
         "the loose bytes of a save that was stopped"},
        {"entry cut in its key", cut.prefix + cut.entry.substr(0, 12) + cut.closing.substr(12) + std::string(hole, '\0') + cut.closing,
         "the loose bytes of a save that was stopped"},
        {"entry cut in its raw data",
         cut.prefix + cut.entry.substr(0, cut.entry.size() / 2) + std::string(cut.entry.size() - cut.entry.size() / 2, '\0') + cut.closing,
         "an unfinished entry for 'c'"},
        {"entry whole but for its last brace", cut.prefix + cut.entry.substr(0, cut.entry.size() - 1) + '\0' + cut.closing,
         "an unfinished entry for 'c'"},
        {"entry cut with no gap before the closing part", cut.prefix + cut.entry.substr(0, cut.entry.size() / 3) + cut.closing,
         "an unfinished entry for 'c'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder f;
        io::write_file_atomically(f.file, c.file);
        ResultStore store(f.folder.path(), f.out);
        EXPECT_THAT(f.out.str(), HasSubstr(std::string("FID_output.json ended in ") + c.message));
        // Recovery rewrites the file to the two-sample text, and the next put of c must give
        // exactly the three-sample text.
        EXPECT_EQ(f.text(), cut.before);
        EXPECT_EQ(store.summary().samples.keys(), (std::vector<std::string>{"a", "b"}));
        store.put("c", record(3.0), std::nullopt);
        EXPECT_EQ(f.text(), cut.after);
    }
}

TEST(FidResultStore, AFileDamagedOtherwiseIsRefusedAndLeftAsItIs) {
    const CutSave cut = cut_save();
    // Each case is damage a cut final entry cannot explain: a cut with no closing part, a broken
    // earlier entry, or text that is not JSON at all.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"cut with no closing part", cut.prefix + cut.entry.substr(0, cut.entry.size() / 2)},
        {"an earlier entry damaged", cut.prefix.substr(0, cut.prefix.size() / 3) + cut.entry + cut.closing},
        {"not JSON", "Samples: none"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        StoreFolder f;
        io::write_file_atomically(f.file, text);
        // The check runs in the constructor, so no store exists to write anything, and the file
        // must stay as written.
        EXPECT_THROW(ResultStore(f.folder.path(), f.out), ParseError);
        EXPECT_EQ(f.text(), text);
    }
}

}  // namespace
}  // namespace elutra::fid
