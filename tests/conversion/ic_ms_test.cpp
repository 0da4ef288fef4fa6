/*
 * Tests the IC MS text-export converter at two levels: the table helpers that split rows,
 * recognise numbers and cut the table out of the text after a "Chromatogram Data:" marker, and
 * ic_ms_to_csv, which walks the subfolders of a parent and turns each lower-case .txt file that
 * holds a table into a CSV. Each CSV goes into a category folder chosen by classify_folder. The
 * folder fixture writes files under a per-process temporary folder, whose name holds quotes,
 * spaces and escaped non-ASCII bytes, and removes it afterwards. The checks cover the exported and
 * skipped lists, the exact CSV bytes, UTF-16 input, and refused or missing paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "utf16_text.hpp"
#include "conversion/ic_ms_table.hpp"
#include "conversion/ic_ms_to_csv.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::conversion {
namespace {
using testing::utf16;
namespace fs = std::filesystem;

TEST(IcMsTable, SplitRowCases) {
    // Blank lines give an empty row. When a tab is present, only tabs split the line, fields are
    // trimmed, and an empty field between two tabs is kept. Without a tab, commas split the line.
    // Without either, runs of spaces split it.
    const std::pair<std::string, Row> cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"Time (min)\tIntensity", {"Time (min)", "Intensity"}},
        {" 1 \t\t 2 ", {"1", "", "2"}},
        {"1,,2", {"1", "", "2"}},
        {"0.50   13.1", {"0.50", "13.1"}},
        {"a, b\tc", {"a, b", "c"}},  // a tab wins over commas
        {"single", {"single"}},
    };
    for (const auto& [line, fields] : cases) {
        EXPECT_EQ(split_row(line), fields) << '"' << line << '"';
    }
}

TEST(IcMsTable, IsNumberCases) {
    // Surrounding spaces, signs, a bare leading or trailing point, exponents, NaN and inf or
    // Infinity are accepted. An empty string, a lone point, a dangling exponent, a comma decimal,
    // hex, two points and a partial word are rejected.
    const std::pair<const char*, bool> cases[] = {
        {"12.5", true}, {" -3 ", true}, {"+.5", true}, {"1e3", true}, {"1.E-2", true}, {"5.", true},
        {"NaN", true},  {"-inf", true}, {"Infinity", true}, {"", false}, {"  ", false}, {".", false},
        {"1e", false},  {"1,5", false}, {"Time", false}, {"0x10", false}, {"1.2.3", false}, {"infinit", false},
    };
    for (const auto& [field, expected] : cases) {
        EXPECT_EQ(is_number(field), expected) << '"' << field << '"';
    }
}

TEST(IcMsTable, HeaderRowsAndTableEnd) {
    // Blank and whitespace-only lines between the marker and the header are skipped. The first
    // blank line after data ends the table, so "9\t9" is never read, and CRLF endings are handled.
    const auto table = extract_chromatogram_table_from_text(
        "Sample: x\r\nChromatogram Data:\r\n\r\n  \r\nTime (min)\tIntensity\r\n0.00\t12.5\r\n0.01\t13.0\r\n\r\n"
        "9\t9\r\n");
    ASSERT_TRUE(table.header.has_value());
    EXPECT_EQ(*table.header, (Row{"Time (min)", "Intensity"}));
    EXPECT_EQ(*table.rows, (std::vector<Row>{{"0.00", "12.5"}, {"0.01", "13.0"}}));
}

TEST(IcMsTable, NumericFirstRowIsData) {
    // A numeric first row means there is no header. The table ends at the first non-numeric line
    // ("end"), and each line is split by its own separator.
    const auto table = extract_chromatogram_table_from_text("Chromatogram Data:\n0.00,12.5\n0.50   13.1\nend\n5,5\n");
    EXPECT_FALSE(table.header.has_value());
    EXPECT_EQ(*table.rows, (std::vector<Row>{{"0.00", "12.5"}, {"0.50", "13.1"}}));
}

TEST(IcMsTable, MissingMarkerOrRowsGiveNoTable) {
    // No marker, a marker followed only by a non-numeric row, and a marker at the very end all
    // give neither header nor rows.
    for (const char* text : {"no table here\n1\t2\n", "Chromatogram Data:\n\nonly\n", "Chromatogram Data:"}) {
        const auto table = extract_chromatogram_table_from_text(text);
        EXPECT_FALSE(table.header.has_value()) << text;
        EXPECT_FALSE(table.rows.has_value()) << text;
    }
}

TEST(IcMsTable, InvalidBytesAreDroppedAndLoneCarriageReturnsEndLines) {
    // Lone carriage returns end lines. The invalid bytes \xFF\xFE inside the first field are
    // dropped, while the valid two-byte sequence in the second field is kept.
    const auto table = extract_chromatogram_table_from_text("Chromatogram Data:\rT\xFF\xFEime\tI\xC3\xA9\r1\t2\r");
    EXPECT_EQ(*table.header, (Row{"Time", "I\xC3\xA9"}));
    EXPECT_EQ(table.rows->size(), 1u);
}

TEST(IcMsToCsv, ClassifiesFoldersCationFirst) {
    // The check is case-insensitive and tests cation before anion, so a name containing both is
    // cation; a name with neither is uncategorized.
    EXPECT_EQ(classify_folder("Anion_and_Cation"), "cation");
    EXPECT_EQ(classify_folder("ANION run"), "anion");
    EXPECT_EQ(classify_folder("misc"), "uncategorized");
}

class IcMsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A quote in the folder name checks that paths with quotes pass through unchanged.
        parent = fs::temp_directory_path() / ("elutra ic-ms \"quoted\" \xC3\xA9 " + std::to_string(::getpid()));
        fs::create_directories(parent);
    }
    void TearDown() override { fs::remove_all(parent); }
    void write(const fs::path& relative, const std::string& text) const {
        fs::create_directories((parent / relative).parent_path());
        io::write_file_atomically(parent / relative, text);
    }
    fs::path parent;
};

TEST_F(IcMsFolder, SortsExportsIntoCategoryFolders) {
    // b.txt has no marker and is reported as skipped; ignored.TXT, with its upper-case extension,
    // and loose.txt, at the top level, are not even listed as skipped.
    write("Cation_run1/a.txt", "Chromatogram Data:\nTime (min)\tSignal, mV\n0.0\t1.5\n");
    write("Cation_run1/b.txt", "nothing\n");
    write("Cation_run1/ignored.TXT", "Chromatogram Data:\n1\t2\n");
    write("misc/run.txt", "Chromatogram Data:\n0.0,2\n0.1,\"3\n");
    write("loose.txt", "Chromatogram Data:\n1\t2\n");
    std::ostringstream progress;
    const auto result = ic_ms_to_csv(parent.string(), std::nullopt, progress);

    const fs::path root = parent / "Converted Raw Data";
    EXPECT_EQ(result.output_path, root.string());
    // Each output name is the subfolder name, "_", then the file stem, placed in its category
    // folder.
    EXPECT_EQ(result.files_exported, (std::vector<std::string>{(root / "cation" / "Cation_run1_a.csv").string(),
                                                                (root / "uncategorized" / "misc_run.csv").string()}));
    EXPECT_EQ(*result.files_skipped, std::vector<std::string>{(parent / "Cation_run1" / "b.txt").string()});
    EXPECT_FALSE(fs::exists(root / "anion"));
    // A field containing a comma is quoted, and every line ends in CRLF.
    EXPECT_EQ(io::read_text_file(root / "cation" / "Cation_run1_a.csv"), "Time (min),\"Signal, mV\"\r\n0.0,1.5\r\n");
    // The stray quote in the field "3 is doubled and the field is wrapped in quotes.
    EXPECT_EQ(io::read_text_file(root / "uncategorized" / "misc_run.csv"), "0.0,2\r\n0.1,\"\"\"3\"\r\n");
    // The progress total of 3 counts the three lower-case .txt files in subfolders, including
    // b.txt, which is then skipped.
    EXPECT_NE(progress.str().find("[3/3] misc/run.txt -> uncategorized/misc_run.csv"), std::string::npos);

    // A second run skips its own output folder and overwrites the same files.
    const auto again = ic_ms_to_csv(parent.string(), std::nullopt, progress);
    EXPECT_EQ(again.files_exported, result.files_exported);
}

TEST_F(IcMsFolder, SameFileNameInTwoSubfoldersGivesTwoOutputs) {
    write("A/run.txt", "Chromatogram Data:\n1\t2\n");
    write("B/run.txt", "Chromatogram Data:\n1\t2\n");
    std::ostringstream progress;
    const auto result = ic_ms_to_csv(parent.string(), (parent / "out").string(), progress);
    // The subfolder prefix keeps the two run.txt files from overwriting each other.
    EXPECT_TRUE(fs::exists(parent / "out" / "uncategorized" / "A_run.csv"));
    EXPECT_TRUE(fs::exists(parent / "out" / "uncategorized" / "B_run.csv"));
    EXPECT_EQ(result.files_exported.size(), 2u);
}

TEST_F(IcMsFolder, NothingToConvertCreatesNoFolder) {
    write("A/notes.md", "x");
    std::ostringstream progress;
    const auto result = ic_ms_to_csv(parent.string(), std::nullopt, progress);
    EXPECT_TRUE(result.files_exported.empty());
    // files_skipped is present but empty, since no .txt file exists at all.
    EXPECT_TRUE(result.files_skipped->empty());
    EXPECT_FALSE(fs::exists(parent / "Converted Raw Data"));
}

TEST_F(IcMsFolder, Utf16ExportsAreReadAndOnlyWrittenCategoriesGetAFolder) {
    // The same text, which holds non-ASCII characters, is written in both UTF-16 byte orders
    // (le.txt and be.txt).
    const std::u16string text = u"Sample\t\u00E9\nChromatogram Data:\n\nTime (min)\tSignal \u00B5S\n0.0\t5\n";
    write("Cation_1/le.txt", utf16(text, false));
    write("Cation_1/be.txt", utf16(text, true));
    write("Anion_1/empty.txt", "no table here");
    std::ostringstream progress;
    const auto result = ic_ms_to_csv(parent.string(), std::nullopt, progress);

    const fs::path root = parent / "Converted Raw Data";
    ASSERT_EQ(result.files_exported.size(), 2u) << progress.str();
    for (const char* name : {"Cation_1_le.csv", "Cation_1_be.csv"}) {
        // Both byte orders produce the same UTF-8 CSV.
        EXPECT_EQ(io::read_text_file(root / "cation" / name), "Time (min),Signal \xC2\xB5S\r\n0.0,5\r\n") << name;
    }
    EXPECT_EQ(*result.files_skipped, std::vector<std::string>{(parent / "Anion_1" / "empty.txt").string()});
    // Only categories that received at least one written file get an output folder.
    EXPECT_FALSE(fs::exists(root / "anion"));  // its only file had no table
}

TEST_F(IcMsFolder, AnOutputPathThatIsAFileIsRefused) {
    write("A/run.txt", "Chromatogram Data:\n1\t2\n");
    write("out", "kept");
    std::ostringstream progress;
    EXPECT_THROW(ic_ms_to_csv(parent.string(), (parent / "out").string(), progress), ValueError);
    // The refused output file keeps its contents.
    EXPECT_EQ(io::read_text_file(parent / "out"), "kept");
}

TEST_F(IcMsFolder, BadParentFoldersAreReported) {
    std::ostringstream progress;
    try {
        // An empty path is refused with its own message before any check that it exists.
        ic_ms_to_csv(std::string(), std::nullopt, progress);
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "A parent directory containing IC MS subfolders is required.");
    }
    const std::string missing = (parent / "missing").string();
    try {
        ic_ms_to_csv(missing, std::nullopt, progress);
        FAIL();
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Provided path is not a valid directory: " + missing);
    }
    write("A/run.txt", "Chromatogram Data:\n1\t2\n");
    // A convertible file is present, but an output path whose parent is missing throws
    // FileNotFound.
    EXPECT_THROW(ic_ms_to_csv(parent.string(), (parent / "no" / "out").string(), progress), FileNotFound);
}

}  // namespace
}  // namespace elutra::conversion
