/*
 * Tests hplc_to_csv, which looks in a parent folder for directories whose names end in upper-case
 * .D, writes one CSV per upper-case .MS file inside them to an output folder, and reports
 * everything else. Fixture bytes come from the corvane fixture writers and go into a per-process
 * temporary folder that SetUp creates and TearDown removes. Each test checks the returned
 * ConversionResult (exported paths, passed-over notes, failures), the CSVs read back, the progress
 * text or report_lines. The error tests check the exception type and that nothing is created or
 * overwritten.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "conversion/hplc_to_csv.hpp"
#include "fixture_writers.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::conversion {
namespace {
namespace fs = std::filesystem;
namespace fx = corvane::fixtures;

// A small LC MS file: two scans over the m/z 744 and 1302 traces.
fx::Bytes ms_bytes(std::uint16_t abundance) {
    // Each scan is a time plus (m/z × 20, abundance word) pairs, so the CSV gets columns 744.0 and
    // 1302.0; the test below expects the scan at 60000 to read back as an RT of 1.0.
    fx::MsFile file;
    // The second scan holds only m/z 744 with the abundance one higher, so ms_bytes(200) reads
    // back as 744.0 = {200, 201}.
    file.scans = {{60000, {{744 * 20, fx::abundance_word(abundance, 0)}, {1302 * 20, fx::abundance_word(5, 0)}}},
                  {60600, {{744 * 20, fx::abundance_word(abundance + 1, 0)}}}};
    return fx::ms_file(file);
}

// A file named like MS data that the reader does not take: no file mark, and no partial file.
fx::Bytes not_ms_bytes() { return fx::Bytes(512).raw(0, std::string(512, '\x01')); }

// Creates the parent directories first, so callers can write straight to nested paths such as
// parent/S01.D/MSD1.MS.
void write_fixture(const fs::path& path, const fx::Bytes& bytes) {
    fs::create_directories(path.parent_path());
    fx::write_file(path, bytes);
}

class HplcFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid keeps parallel test processes apart, and the space and escaped non-ASCII bytes
        // mean every path the converter handles carries both.
        parent = fs::temp_directory_path() / ("elutra hplc \xC3\xA9 " + std::to_string(::getpid()));
        fs::create_directories(parent);
    }
    void TearDown() override { fs::remove_all(parent); }
    // The folder is always given here, so the empty input stream is never read for a prompt.
    ConversionResult convert(std::optional<std::string> output = std::nullopt) {
        std::istringstream in;
        return hplc_to_csv(parent.string(), std::move(output), in, progress);
    }
    fs::path parent;
    std::ostringstream progress;
};

// Keeps only "file name: reason", so the expectations do not depend on the temporary path.
std::vector<std::string> note_texts(const std::vector<ConversionNote>& notes) {
    std::vector<std::string> texts;
    for (const auto& note : notes) {
        texts.push_back(fs::path(note.path).filename().string() + ": " + note.reason);
    }
    return texts;
}

// S01.D and S02.D are valid, S03.d has a lower-case suffix, A.Day.D has an inner .D, UV.D holds
// only a .ch file, Run7 lacks the suffix, and notes is a plain file.
TEST_F(HplcFolder, OneCsvPerUpperCaseDotDDirectoryAndTheRestIsListed) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_fixture(parent / "S02.D" / "MSD1.MS", ms_bytes(200));
    write_fixture(parent / "S03.d" / "MSD1.MS", ms_bytes(300));
    write_fixture(parent / "A.Day.D" / "MSD1.MS", ms_bytes(400));
    write_fixture(parent / "UV.D" / "DAD1A.ch", fx::ch_179(0.0f, 60000.0f, 1.0, {1.0, 2.0, 3.0}));
    write_fixture(parent / "Run7" / "MSD1.MS", ms_bytes(700));
    fx::write_text(parent / "notes", "not data");

    const auto result = convert();
    const fs::path out = parent / "elutra - raw hplc csv";
    EXPECT_EQ(result.output_path, out.string());
    EXPECT_FALSE(result.files_skipped.has_value());
    // Every ".D" in the name becomes ".csv", so A.Day.D gives A.csvay.csv, and the exported paths
    // come back in name order, which puts it first.
    EXPECT_EQ(result.files_exported, (std::vector<std::string>{(out / "A.csvay.csv").string(),
                                                                (out / "S01.csv").string(),
                                                                (out / "S02.csv").string()}));
    EXPECT_FALSE(fs::exists(out / "S03.csv"));
    EXPECT_FALSE(fs::exists(out / "UV.csv"));
    // The plain file notes gets no note at all, while each of the three directories gets its
    // reason.
    EXPECT_EQ(note_texts(result.passed_over),
              (std::vector<std::string>{"Run7: passed over: not a .D data folder",
                                        "S03.d: passed over: only names ending in upper-case .D are converted",
                                        "UV.D: holds no MS file, nothing written"}));
    EXPECT_TRUE(result.failures.empty());

    const io::CsvTable table = io::read_csv(out / "S02.csv");
    EXPECT_EQ(table.names(), (std::vector<std::string>{"RT (min)", "744.0", "1302.0"}));
    EXPECT_EQ(table.find("744.0")->numbers, (std::vector<double>{200.0, 201.0}));
    EXPECT_EQ(table.find("RT (min)")->numbers[0], 1.0);
    // The counter runs over the four upper-case .D directories (A.Day.D, S01.D, S02.D, UV.D), so
    // S02.D is 3 of 4 and UV.D is 4 of 4.
    EXPECT_NE(progress.str().find("[3/4] S02.D -> S02.csv"), std::string::npos) << progress.str();
    EXPECT_NE(progress.str().find("[4/4] UV.D: no MS data, nothing written"), std::string::npos);
}

TEST_F(HplcFolder, EveryMsFileOfADirectoryGetsItsOwnFile) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_fixture(parent / "S01.D" / "MSD2.MS", ms_bytes(900));
    write_fixture(parent / "S01.D" / "msd3.ms", ms_bytes(500));     // the upper-case rule still holds
    // S01.D's MSD2.MS already claims S01_MSD2.csv, so this directory's own name collides and gets
    // the suffix _2; the abundances 100, 900 and 300 show which source ended up in which file.
    write_fixture(parent / "S01_MSD2.D" / "MSD1.MS", ms_bytes(300));  // its own name is taken already
    const fs::path out = parent / "chosen";
    const auto result = convert(out.string());
    EXPECT_EQ(result.files_exported,
              (std::vector<std::string>{(out / "S01.csv").string(), (out / "S01_MSD2.csv").string(),
                                        (out / "S01_MSD2_2.csv").string()}));
    EXPECT_EQ(io::read_csv(out / "S01.csv").find("744.0")->numbers[0], 100.0);
    EXPECT_EQ(io::read_csv(out / "S01_MSD2.csv").find("744.0")->numbers[0], 900.0);
    EXPECT_EQ(io::read_csv(out / "S01_MSD2_2.csv").find("744.0")->numbers[0], 300.0);
    EXPECT_EQ(note_texts(result.passed_over),
              (std::vector<std::string>{"msd3.ms: passed over: only MS files named with upper-case .MS are converted"}));
    // A directory with several MS files is announced once, with the count and each CSV paired with
    // its source file.
    EXPECT_NE(progress.str().find("[1/2] S01.D -> 2 MS files, one CSV file each: S01.csv (MSD1.MS) "
                                  "S01_MSD2.csv (MSD2.MS)"),
              std::string::npos)
        << progress.str();
}

// A directory that cannot be converted, made four ways.
void write_bad_directories(const fs::path& parent) {
    // Four failure kinds: a file cut to 300 bytes, a directory link pointing to itself, bytes the
    // reader rejects, and a plain file named like a .D directory.
    write_fixture(parent / "S02.D" / "MSD1.MS", ms_bytes(100).truncated(300));
    fs::create_directory_symlink(parent / "S04.D", parent / "S04.D");  // a link to itself
    write_fixture(parent / "S06.D" / "MSD1.MS", not_ms_bytes());  // not MS data
    fx::write_text(parent / "S08.D", "a file, not a folder");
}

// Without keep-going, the first bad directory throws, but S01.csv, written before it, stays on
// disk.
TEST_F(HplcFolder, ABadDirectoryStopsTheConversionAndKeepsEarlierFiles) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_fixture(parent / "S02.D" / "MSD1.MS", ms_bytes(100).truncated(300));
    try {
        convert();
        FAIL() << "expected the reader's error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("S02.D"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fs::exists(parent / "elutra - raw hplc csv" / "S01.csv"));

    // S02.D is rebuilt with rejected bytes, to check that the error is a ParseError and is not
    // treated as an empty directory.
    fs::remove_all(parent / "S02.D");
    write_fixture(parent / "S02.D" / "MSD1.MS", not_ms_bytes());
    try {
        convert();
        FAIL() << "an MS file the reader does not take is an error, not an empty directory";
    } catch (const ParseError& error) {
        // The reader names the file and why it cannot be read.
        const std::string message = error.what();
        // rfind with position 0 returns 0 only when the message starts with the full MS file path
        // followed by ": ".
        EXPECT_EQ(message.rfind((parent / "S02.D" / "MSD1.MS").string() + ": ", 0), 0U) << message;
        EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    }
}

// Passing true as the last argument makes failures get collected instead of thrown, and an empty
// S10.D is passed over rather than failed.
TEST_F(HplcFolder, KeepGoingConvertsTheRestAndListsTheFailures) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_bad_directories(parent);
    write_fixture(parent / "S09.D" / "MSD1.MS", ms_bytes(900));
    fs::create_directory(parent / "S10.D");

    std::istringstream in;
    const auto result = hplc_to_csv(parent.string(), std::nullopt, in, progress, true);
    const fs::path out = parent / "elutra - raw hplc csv";
    EXPECT_EQ(result.files_exported, (std::vector<std::string>{(out / "S01.csv").string(), (out / "S09.csv").string()}));
    std::vector<std::string> failed;
    for (const auto& failure : result.failures) {
        failed.push_back(fs::path(failure.path).filename().string());
        EXPECT_NE(failure.reason.find(failed.back()), std::string::npos) << failure.reason;  // names the directory
    }
    // The failures come back in name order, matching the order in which the directories were
    // written.
    EXPECT_EQ(failed, (std::vector<std::string>{"S02.D", "S04.D", "S06.D", "S08.D"}));
    EXPECT_EQ(note_texts(result.passed_over), (std::vector<std::string>{"S10.D: holds no MS file, nothing written"}));
    const auto lines = report_lines(result);
    EXPECT_EQ(lines.front(), "Passed over (1):");
    EXPECT_EQ(lines.at(2), "Could not convert (4):");
    // 7 lines: the passed-over heading, its 1 entry, the failure heading and its 4 entries, with
    // S08.D last.
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back(), "  " + (parent / "S08.D").string() + " is not a directory.");
}

TEST_F(HplcFolder, NothingToConvertCreatesNothingAndWarns) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    // The .D itself picked instead of the folder that holds it.
    std::istringstream in;
    // Pointing at a .D directory itself leaves no subdirectory to convert, so the result is empty.
    const auto result = hplc_to_csv((parent / "S01.D").string(), std::nullopt, in, progress);
    EXPECT_TRUE(result.files_exported.empty());
    // The first entry of the .D directory is still the MS file, and the next check shows no output
    // folder was made inside it.
    EXPECT_EQ(fs::directory_iterator(parent / "S01.D")->path().filename(), "MSD1.MS");
    EXPECT_FALSE(fs::exists(parent / "S01.D" / "elutra - raw hplc csv"));
    const auto lines = report_lines(result);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Warning: no file was exported from " + (parent / "S01.D").string() +
                            ", and no output folder was created.");
    // The second report line explains that the chosen folder is itself a .D folder.
    EXPECT_NE(lines[1].find("is itself a .D folder"), std::string::npos);
}

TEST_F(HplcFolder, AnOutputPathThatIsAFileIsRefused) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    fx::write_text(parent / "out.csv", "kept");
    try {
        convert((parent / "out.csv").string());
        FAIL() << "no error";
    } catch (const ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The output must be a folder, but " + (parent / "out.csv").string() + " is a file.");
    }
    // The refusal leaves the existing file's contents untouched.
    EXPECT_EQ(io::read_text_file(parent / "out.csv"), "kept");
}

TEST_F(HplcFolder, AsksForTheFolderWhenNoneIsGiven) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    // With no folder given, the converter prints a prompt and reads one line from the input stream
    // as the path.
    std::istringstream in(parent.string() + "\n");
    std::ostringstream out;
    const auto result = hplc_to_csv(std::nullopt, std::nullopt, in, out);
    EXPECT_EQ(result.input_path, parent.string());
    EXPECT_TRUE(out.str().starts_with("Enter parent folder pathway to raw HPLC data: \n"));
    EXPECT_EQ(result.files_exported.size(), 1u);

    std::istringstream closed;
    // A stream with no line to read throws EndOfInput instead of returning an empty path.
    EXPECT_THROW(hplc_to_csv(std::nullopt, std::nullopt, closed, out), EndOfInput);
}

TEST_F(HplcFolder, AMissingFolderIsReportedAndNothingIsCreated) {
    const std::string missing = (parent / "typo").string();
    std::istringstream in;
    try {
        (void)hplc_to_csv(missing, std::nullopt, in, progress);
        ADD_FAILURE() << "no error";
    } catch (const FileNotFound& error) {
        EXPECT_EQ(std::string(error.what()), "The raw data folder " + missing + " does not exist.");
    }
    // The missing folder is reported, and the converter does not create it.
    EXPECT_FALSE(fs::exists(missing));
}

// Every ".D" in the name is replaced, wherever it sits, e.g. run.D.D → run.csv.csv.
TEST(HplcNames, EveryDotDIsReplaced) {
    EXPECT_EQ(csv_name_for("S01.D"), "S01.csv");
    EXPECT_EQ(csv_name_for("A.Day.D"), "A.csvay.csv");
    EXPECT_EQ(csv_name_for("run.D.D"), "run.csv.csv");
}

}  // namespace
}  // namespace elutra::conversion
