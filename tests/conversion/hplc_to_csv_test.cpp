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
    fx::MsFile file;
    file.scans = {{60000, {{744 * 20, fx::abundance_word(abundance, 0)}, {1302 * 20, fx::abundance_word(5, 0)}}},
                  {60600, {{744 * 20, fx::abundance_word(abundance + 1, 0)}}}};
    return fx::ms_file(file);
}

void write_fixture(const fs::path& path, const fx::Bytes& bytes) {
    fs::create_directories(path.parent_path());
    fx::write_file(path, bytes);
}

class HplcFolder : public ::testing::Test {
protected:
    void SetUp() override {
        parent = fs::temp_directory_path() / ("elutra hplc \xC3\xA9 " + std::to_string(::getpid()));
        fs::create_directories(parent);
    }
    void TearDown() override { fs::remove_all(parent); }
    ConversionResult convert(std::optional<std::string> output = std::nullopt) {
        std::istringstream in;
        return hplc_to_csv(parent.string(), std::move(output), in, progress);
    }
    fs::path parent;
    std::ostringstream progress;
};

TEST_F(HplcFolder, OneCsvPerUpperCaseDotDDirectory) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_fixture(parent / "S02.D" / "MSD1.MS", ms_bytes(200));
    write_fixture(parent / "S03.d" / "MSD1.MS", ms_bytes(300));
    write_fixture(parent / "A.Day.D" / "MSD1.MS", ms_bytes(400));
    write_fixture(parent / "UV.D" / "DAD1A.ch", fx::ch_179(0.0f, 60000.0f, 1.0, {1.0, 2.0, 3.0}));
    fx::write_text(parent / "notes", "not data");

    const auto result = convert();
    const fs::path out = parent / "elutra - raw hplc csv";
    EXPECT_EQ(result.output_path, out.string());
    EXPECT_FALSE(result.files_skipped.has_value());
    EXPECT_EQ(result.files_exported, (std::vector<std::string>{(out / "A.csvay.csv").string(),
                                                                (out / "S01.csv").string(),
                                                                (out / "S02.csv").string()}));
    EXPECT_FALSE(fs::exists(out / "S03.csv"));
    EXPECT_FALSE(fs::exists(out / "UV.csv"));

    const io::CsvTable table = io::read_csv(out / "S02.csv");
    EXPECT_EQ(table.names(), (std::vector<std::string>{"RT (min)", "744.0", "1302.0"}));
    EXPECT_EQ(table.find("744.0")->numbers, (std::vector<double>{200.0, 201.0}));
    EXPECT_EQ(table.find("RT (min)")->numbers[0], 1.0);
    EXPECT_NE(progress.str().find("[3/4] S02.D -> S02.csv"), std::string::npos) << progress.str();
    EXPECT_NE(progress.str().find("[4/4] UV.D: no MS data, nothing written"), std::string::npos);
}

TEST_F(HplcFolder, SeveralMsFilesWriteTheSamePathLastOneWins) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_fixture(parent / "S01.D" / "MSD2.MS", ms_bytes(900));
    const auto result = convert((parent / "chosen").string());
    ASSERT_EQ(result.files_exported.size(), 2u);
    EXPECT_EQ(result.files_exported[0], result.files_exported[1]);
    EXPECT_EQ(io::read_csv(parent / "chosen" / "S01.csv").find("744.0")->numbers[0], 900.0);
}

TEST_F(HplcFolder, UnreadableDirectoryStopsAndKeepsEarlierFiles) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    write_fixture(parent / "S02.D" / "MSD1.MS", ms_bytes(100).truncated(300));
    try {
        convert();
        FAIL() << "expected the reader's error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("S02.D"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fs::exists(parent / "elutra - raw hplc csv" / "S01.csv"));

    fs::remove_all(parent / "S02.D");
    fx::write_text(parent / "S02.D", "a file, not a folder");
    EXPECT_THROW(convert(), Error);
}

TEST_F(HplcFolder, AsksForTheFolderWhenNoneIsGiven) {
    write_fixture(parent / "S01.D" / "MSD1.MS", ms_bytes(100));
    std::istringstream in(parent.string() + "\n");
    std::ostringstream out;
    const auto result = hplc_to_csv(std::nullopt, std::nullopt, in, out);
    EXPECT_EQ(result.input_path, parent.string());
    EXPECT_TRUE(out.str().starts_with("Enter parent folder pathway to raw HPLC data: \n"));
    EXPECT_EQ(result.files_exported.size(), 1u);

    std::istringstream closed;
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
    EXPECT_FALSE(fs::exists(missing));
}

TEST(HplcNames, EveryDotDIsReplaced) {
    EXPECT_EQ(csv_name_for("S01.D"), "S01.csv");
    EXPECT_EQ(csv_name_for("A.Day.D"), "A.csvay.csv");
    EXPECT_EQ(csv_name_for("run.D.D"), "run.csv.csv");
}

}  // namespace
}  // namespace elutra::conversion
