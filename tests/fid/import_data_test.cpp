/*
 * Tests the reading of a folder of chromatogram text exports into a RunData. It covers the
 * table-marker rule, sample naming, keyword choice of the time and signal columns, metadata
 * parsing, UTF-16, byte-order-marked and decimal-comma files, and the log lines for every skipped
 * or doubtful file. import_data takes an optional folder, a log stream and an input stream from
 * which it reads the folder when none is given; it creates the output and Figures folders and, on
 * a rerun, starts from the stored result file and offers only the samples still to do. TempFolder
 * gives each test its own folder, and save_result_file writes a RunData where load_json reads it
 * back.
 */
#include "fid/import_data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/error.hpp"
#include "io/json.hpp"
#include "utf16_text.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using elutra::testing::utf16;

class TempFolder {
public:
    // The seed and the test name make the folder unique per test; clearing it first keeps files
    // left by an earlier aborted run out of the import.
    TempFolder() {
        path_ = fs::temp_directory_path() /
                ("elutra_fid_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // Removal on destruction also takes the output folders the import created inside.
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const {
        // Binary mode writes the bytes exactly, so CRLF endings and UTF-16 content reach the
        // importer unchanged.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

private:
    fs::path path_;
};

// Metadata lines, an "Injection:" section, the marker, a three-column header and two rows: a file
// every reader should accept.
const std::string good_export =
    "Sample Info:\n"
    "Operator\tAnna\n"
    "Injection:\n"
    "Volume:\t1 uL\n"
    "Chromatogram Data:\n"
    "Time (min)\tStep (s)\tValue (pA)\n"
    "0.0\t0.1\t1.5\n"
    "0.1\t0.1\t2.5\n";

TEST(FidMarker, RecognisesTheTableMarkerByItsRule) {
    struct Case {
        const char* line;
        bool marker;
    };
    // The marker is matched case-insensitively, may be preceded by whitespace, may have space
    // before the colon and text after it, but needs exactly one space between the words, the
    // colon, and nothing before it.
    const Case cases[] = {
        {"Chromatogram Data:", true},
        {"   chromatogram data :", true},
        {"\tCHROMATOGRAM DATA:\tanything", true},
        {"Chromatogram  Data:", false},  // two spaces
        {"Chromatogram Data", false},
        {"Chromatogram Data -:", false},
        {"x Chromatogram Data:", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_table_marker(c.line), c.marker) << c.line;
}

// Only the lower-case extension is removed, every occurrence of it, even mid-name: "b.txt_c.txt"
// becomes "b_c".
TEST(FidSampleName, RemovesEveryLowerCaseExtension) {
    EXPECT_EQ(sample_name("A1.txt"), "A1");
    EXPECT_EQ(sample_name("A1.TXT"), "A1.TXT");
    EXPECT_EQ(sample_name("a.txt.txt"), "a");
    EXPECT_EQ(sample_name("Probe_\xE9.txt"), "Probe_\xC3\xA9");  // a Latin-1 file name, saved as UTF-8
    EXPECT_EQ(sample_name("b.txt_c.txt"), "b_c");
}

TEST(FidColumns, FindsTimeAndSignalByKeyword) {
    struct Case {
        std::vector<std::string> header;
        std::optional<std::size_t> time, signal;
    };
    // "sec" marks a time column and "(pa)" a signal column; when several headers match, the later
    // one is chosen.
    const Case cases[] = {
        {{"Time (min)", "Step (s)", "Value (pA)"}, 0, 2},
        {{"Retention (sec)", "Detector (pA)"}, 0, 1},   // "sec" and "(pa)"
        {{"Index", "Response"}, std::nullopt, std::nullopt},
        {{"Signal time"}, 0, 0},                        // one header can be both
        {{"Time", "x", "TIME", "Signal"}, 2, 3},        // the last spelling wins
    };
    for (const auto& c : cases) {
        const DetectedColumns found = detect_columns(c.header);
        EXPECT_EQ(found.time, c.time) << c.header.front();
        EXPECT_EQ(found.signal, c.signal) << c.header.front();
    }
}

TEST(FidMetadata, ParsesSectionsKeysAndMalformedLines) {
    std::ostringstream out;
    // A leading-space top key, a section named with trailing colons, a blank line that ends the
    // section, a three-field line, and a line of colons only.
    const Metadata m = parse_metadata_block(
        "  Top key\tTop value\n"
        "Section A::\n"
        "Key 1:\tValue 1\n"
        "\n"
        "Bad\tline\twith three\n"
        ":::\n"
        "After empty\tgoes to top\n",
        out);
    // Keys keep the order in which they were read, the section's trailing colons are dropped, and
    // the colon line yields a section named by the empty string.
    EXPECT_THAT(m.keys(), ElementsAre("Top key", "Section A", "", "After empty"));
    EXPECT_EQ(std::get<std::string>(m.at("Top key")), "Top value");
    const auto& section = std::get<MetadataSection>(m.at("Section A"));
    EXPECT_EQ(section.at("Key 1:"), "Value 1");  // keys keep their colon
    EXPECT_EQ(section.size(), 1u);
    // The colon-only section stays empty, and the pair after it is still stored at the top level.
    EXPECT_TRUE(std::get<MetadataSection>(m.at("")).empty());
    EXPECT_EQ(std::get<std::string>(m.at("After empty")), "goes to top");
    EXPECT_EQ(out.str(), "Skipping malformed line: Bad\tline\twith three\n");
}

TEST(FidImport, ReadsExportsAndReportsTheFilesItSkips) {
    TempFolder folder;
    folder.write("good.txt", good_export);
    // Upper-case extension, CRLF endings, a leading tab, a non-numeric cell, a one-cell row and a
    // trailing blank line, all in one file.
    folder.write("crlf.TXT",
                 "Chromatogram Data:\r\nTime\tSignal\r\n\t1.0\t2.0\r\n3.0\tx\r\n4.0\r\n\r\n");
    folder.write("blank_rows.txt", "Chromatogram Data:\nTime\tSignal\n\n   \n");
    // The marker on the last line and the header on the last line both leave no table, and both
    // are logged as missing a table start.
    folder.write("marker_last.txt", "meta\tdata\nChromatogram Data:\n");
    folder.write("header_last.txt", "Chromatogram Data:\nTime\tSignal\n");
    folder.write("two_spaces.txt", "Chromatogram  Data:\nTime\tSignal\n1\t2\n");
    folder.write("long_row.txt", "Chromatogram Data:\nTime\tSignal\n1\t2\t3\n");
    folder.write("no_time.txt", "Chromatogram Data:\nIndex\tSignal\n1\t2\n");
    folder.write("utf16.txt", utf16(u"Chromatogram Data:\nTime\tSignal\n1\t2\n"));
    // The .csv file and the file in the subfolder are not read: nine .txt files are counted, the
    // upper-case .TXT among them.
    folder.write("notes.csv", good_export);
    fs::create_directory(folder.path() / "sub");
    folder.write("sub/inner.txt", good_export);

    std::ostringstream out;
    std::istringstream in;
    const ImportResult r = import_data(folder.path(), out, in);
    const std::string log = out.str();

    EXPECT_THAT(log, HasSubstr("Could not find table start in marker_last.txt\n"));
    EXPECT_THAT(log, HasSubstr("Could not find table start in header_last.txt\n"));
    EXPECT_THAT(log, HasSubstr("Could not find table start in two_spaces.txt\n"));
    EXPECT_THAT(log, Not(HasSubstr("utf16.txt")));
    EXPECT_THAT(log, HasSubstr("Failed to parse table in long_row.txt: "));
    EXPECT_THAT(log, HasSubstr("Found 9 .txt files.\n"));
    EXPECT_THAT(log, HasSubstr("Files missing time column: no_time.txt\n"));
    // A file without a time column is listed and kept out of the samples.
    EXPECT_EQ(r.no_time_col, std::vector<std::string>{"no_time.txt"});
    EXPECT_TRUE(r.no_signal_col.empty());

    ASSERT_TRUE(r.data_dict.samples.contains("good"));
    const SampleRecord& good = r.data_dict.samples.at("good");
    EXPECT_THAT(good.raw_data.column("Time (min)"), ElementsAre(0.0, 0.1));
    EXPECT_THAT(good.raw_data.column("Value (pA)"), ElementsAre(1.5, 2.5));
    // Only the time and signal columns are kept; "Step (s)" is dropped.
    EXPECT_EQ(good.raw_data.columns.size(), 2u);  // the other column is dropped
    EXPECT_EQ(std::get<MetadataSection>(good.metadata.at("Injection")).at("Volume:"), "1 uL");

    // A leading tab is trimmed away, moving values left; short rows and bad cells are NaN.
    const SampleRecord& crlf = r.data_dict.samples.at("crlf.TXT");
    const auto& t = crlf.raw_data.column("Time");
    const auto& s = crlf.raw_data.column("Signal");
    // Three rows remain: "1.0 2.0" after trimming, "3.0 x" and the one-cell "4.0"; the blank line
    // adds none.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], 1.0);
    EXPECT_EQ(s[0], 2.0);
    EXPECT_EQ(t[1], 3.0);
    EXPECT_TRUE(std::isnan(s[1]));
    EXPECT_TRUE(std::isnan(s[2]));

    // A table of blank rows still makes a sample, just with empty columns.
    EXPECT_TRUE(r.data_dict.samples.at("blank_rows").raw_data.column("Time").empty());
    EXPECT_THAT(r.data_dict.samples.at("utf16").raw_data.column("Signal"), ElementsAre(2.0));
    EXPECT_FALSE(r.data_dict.samples.contains("no_time"));
    EXPECT_FALSE(r.data_dict.samples.contains("inner"));
    EXPECT_FALSE(r.data_dict.integration_metadata.has_value());
    // On a first import, with no result file yet, every sample read is still to process.
    EXPECT_EQ(r.unprocessed_samples.size(), r.data_dict.samples.size());
    EXPECT_TRUE(fs::is_directory(folder.path() / "Elutra output" / "Figures"));
    EXPECT_EQ(r.output_path, folder.path() / "Elutra output");
    EXPECT_EQ(r.figures_path, folder.path() / "Elutra output" / "Figures");
}

TEST(FidImport, ReadsTheTextEncodingsThatDataSystemsWrite) {
    TempFolder folder;
    const std::u16string text = u"Operator\tAnna\nChromatogram Data:\nTime (min)\tValue (pA)\n0.5\t7.25\n1.5\t8\n";
    folder.write("le.txt", utf16(text));
    // The same text in little-endian and big-endian UTF-16, then as UTF-8 behind a byte-order
    // mark; all three must give identical samples.
    folder.write("be.txt", utf16(text, true));
    folder.write("bom.txt", "\xEF\xBB\xBF" + std::string(text.begin(), text.end()));
    std::ostringstream out;
    std::istringstream in;
    const ImportResult r = import_data(folder.path(), out, in);
    EXPECT_THAT(out.str(), Not(HasSubstr("Could not find table start")));
    for (const char* name : {"le", "be", "bom"}) {
        ASSERT_TRUE(r.data_dict.samples.contains(name)) << name;
        const SampleRecord& sample = r.data_dict.samples.at(name);
        EXPECT_THAT(sample.raw_data.column("Time (min)"), ElementsAre(0.5, 1.5)) << name;
        EXPECT_THAT(sample.raw_data.column("Value (pA)"), ElementsAre(7.25, 8.0)) << name;
        // The "Operator" key is the first text in each file, so finding it by its plain name shows
        // the byte-order mark was not left in the key.
        EXPECT_EQ(std::get<std::string>(sample.metadata.at("Operator")), "Anna") << name;  // no mark in the key
    }
}

TEST(FidImport, ReadsDecimalCommasAndWarnsAboutColumnsWithoutNumbers) {
    TempFolder folder;
    // No point appears anywhere, so the commas are decimal marks and "-2,5e1" reads as -25.
    folder.write("comma.txt", "Chromatogram Data:\nTime (min)\tValue (pA)\n0,5\t1,25\n1\t-2,5e1\n");
    // A point somewhere means the commas are not decimal marks: the file is read as written.
    folder.write("mixed.txt", "Chromatogram Data:\nTime (min)\tValue (pA)\n0.5\t1,25\n1.0\t2,5\n");
    // "n.d." and an empty cell give NaN in every row, which triggers the column warning.
    folder.write("words.txt", "Chromatogram Data:\nTime (min)\tValue (pA)\n0.5\tn.d.\n1.0\t\n");
    std::ostringstream out;
    std::istringstream in;
    const ImportResult r = import_data(folder.path(), out, in);
    const std::string log = out.str();

    EXPECT_THAT(r.data_dict.samples.at("comma").raw_data.column("Time (min)"), ElementsAre(0.5, 1.0));
    EXPECT_THAT(r.data_dict.samples.at("comma").raw_data.column("Value (pA)"), ElementsAre(1.25, -25.0));
    EXPECT_THAT(log, HasSubstr("Reading comma.txt with decimal commas.\n"));
    // The comma file's time column holds numbers, so it draws no warning.
    EXPECT_THAT(log, Not(HasSubstr("column 'Time (min)'")));

    EXPECT_THAT(r.data_dict.samples.at("mixed").raw_data.column("Time (min)"), ElementsAre(0.5, 1.0));
    EXPECT_THAT(log, HasSubstr("Warning: column 'Value (pA)' of mixed.txt holds no number in any row; "
                               "all its values are NaN.\n"));
    EXPECT_THAT(log, HasSubstr("Warning: column 'Value (pA)' of words.txt holds no number in any row"));
    EXPECT_THAT(log, Not(HasSubstr("mixed.txt with decimal commas")));
}

TEST(FidImport, AsksForTheFolderAndStripsQuotes) {
    TempFolder folder;
    folder.write("a.txt", good_export);
    // Single quotes around double quotes: both layers are removed before the path is used.
    std::istringstream in("'\"" + folder.path().string() + "\"'\n");
    std::ostringstream out;
    const ImportResult r = import_data(std::nullopt, out, in);
    EXPECT_EQ(r.folder_path, folder.path());
    // The prompt must begin the log, showing the folder was asked for before anything else was
    // written.
    EXPECT_EQ(out.str().rfind("Provide folder containing .txt files: ", 0), 0u);
    // The chosen column names are reported from the headers of the files read.
    EXPECT_EQ(r.time_column, "Time (min)");
    EXPECT_EQ(r.signal_column, "Value (pA)");
}

// A folder with no .txt files cancels before any output folder is made; a folder that does not
// exist raises FileNotFound instead.
TEST(FidImport, FolderWithoutExportsCancelsAndCreatesNothing) {
    TempFolder folder;
    folder.write("a.csv", good_export);
    std::ostringstream out;
    std::istringstream in;
    EXPECT_THROW(import_data(folder.path(), out, in), Cancelled);
    EXPECT_EQ(out.str(), "No .txt files found in " + folder.path().string() + ". Aborting.\n");
    EXPECT_FALSE(fs::exists(folder.path() / "Elutra output"));
    EXPECT_THROW(import_data(folder.path() / "missing", out, in), FileNotFound);
}

// Writes the run as JSON with an indent of 4, in the output folder under the result file's name.
void save_result_file(const RunData& run, const fs::path& output) {
    io::JsonDocument doc;
    io::JsonValue json = to_json(run, doc.GetAllocator());
    io::write_json_file(output / std::string(result_file_name), json, 4);
}

// A rerun merges the stored result file: samples with processed data are kept as stored and left
// out of the work list, while stored samples without it are offered again alongside newly added
// files.
TEST(FidImport, RerunOffersOnlySamplesTheResultFileDoesNotHoldOrHoldsWithoutResults) {
    TempFolder folder;
    folder.write("a.txt", good_export);
    folder.write("b.txt", good_export);
    std::ostringstream out;
    std::istringstream in;
    ImportResult first = import_data(folder.path(), out, in);
    EXPECT_EQ(first.unprocessed_samples.size(), 2u);

    // Store a with results and b without; keep a's stored record distinguishable.
    first.data_dict.integration_metadata = IntegrationMetadata{{"C16"}, {8.0}, {}, "Time (min)", "Value (pA)"};
    first.data_dict.samples.at("a").processed_data = ProcessedData{};
    first.data_dict.samples.at("a").processed_data->insert_or_assign("C16", MissingPeak{});
    // Changing a's stored raw value to 99 shows later imports keep the stored record and do not
    // re-read a's file.
    first.data_dict.samples.at("a").raw_data.column("Value (pA)")[0] = 99.0;
    save_result_file(first.data_dict, first.output_path);

    // b was read by a run that stopped before integrating it: it is still to do.
    const ImportResult again = import_data(folder.path(), out, in);
    EXPECT_THAT(again.unprocessed_samples, ElementsAre("b"));
    // Nothing new was read, so the data equal the stored file exactly.
    EXPECT_EQ(again.data_dict, first.data_dict);

    folder.write("c.txt", good_export);
    const ImportResult third = import_data(folder.path(), out, in);
    EXPECT_THAT(third.unprocessed_samples, ElementsAre("b", "c"));
    EXPECT_EQ(third.data_dict.samples.at("a").raw_data.column("Value (pA)")[0], 99.0);
    EXPECT_EQ(third.data_dict.integration_metadata, first.data_dict.integration_metadata);
    EXPECT_EQ(third.data_dict.samples.size(), 3u);
}

// With both flags set, load_json logs every stored sample name on its own line, then the processed
// ones joined by commas; a folder without a result file gives no data.
TEST(FidLoadJson, ListsSamplesAndProcessedOnes) {
    TempFolder folder;
    RunData run;
    run.samples.insert_or_assign("s1", SampleRecord{});
    run.samples.insert_or_assign("s2", SampleRecord{}).processed_data = ProcessedData{};
    run.samples.insert_or_assign("s3", SampleRecord{}).processed_data = ProcessedData{};
    save_result_file(run, folder.path());
    std::ostringstream out;
    const auto loaded = load_json(folder.path(), true, true, out);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, run);
    EXPECT_EQ(out.str(), "s1\ns2\ns3\ns2, s3\n");
    EXPECT_FALSE(load_json(folder.path() / "none").has_value());
}

}  // namespace
}  // namespace elutra::fid
