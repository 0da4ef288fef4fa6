/*
 * Checks how a DataFile turns into CSV text, info text and trace matrices, and how a DataDirectory
 * indexes several files. Each CSV case fixes the exact text, so number formatting per element type
 * is pinned down: float widening, integer columns and the largest uint32. Label requests are
 * checked for printing as given, for finding columns by value in unsorted lists, and for the
 * exception each kind of mismatch raises. The directory tests fix case-insensitive lookups, the
 * split of detector-less files into analog, and replacement by a later file of the same name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "corvane/data_directory.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::corvane {
namespace {

using ::testing::HasSubstr;

// The column count comes from the first row, so the list must not be empty and every row must have
// that many values.
template <typename T>
RowMatrix<T> matrix(std::initializer_list<std::initializer_list<T>> rows) {
    RowMatrix<T> m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(rows.begin()->size()));
    Eigen::Index r = 0;
    for (const auto& row : rows) {
        Eigen::Index c = 0;
        for (const T value : row) {
            m(r, c++) = value;
        }
        ++r;
    }
    return m;
}

// Two retention times by three m/z labels. The values 0.0033333333333333335 and 4294967295 check
// that doubles print with full round-trip digits and that the largest uint32 keeps its value.
DataFile ms_file() {
    return DataFile("/some/where/MSD1.MS", "MS", std::vector<double>{0.0033333333333333335, 0.5},
                    std::vector<double>{50.0, 51.0, 52.0},
                    matrix<std::uint32_t>({{0, 1520, 96}, {7, 8, 4294967295U}}), Metadata{{"date", "d"}});
}

TEST(DataFileTest, CsvTextKeepsElementTypes) {
    EXPECT_EQ(ms_file().to_csvstr(),
              "RT (min),50.0,51.0,52.0\n0.0033333333333333335,0,1520,96\n0.5,7,8,4294967295\n");

    // The float time 0.1 widens to 0.10000000149011612 when printed, while the float matrix value
    // prints as 0.1. Elsewhere the double label 50 prints as 50.0 and the integer label 200 as
    // 200.
    const DataFile analog("P.DAT", std::nullopt, std::vector<float>{0.1F, 2.0F}, std::vector<std::string>{""},
                          matrix<float>({{0.1F}, {0.0F}}), {});
    EXPECT_EQ(analog.to_csvstr(), "RT (min),\n0.10000000149011612,0.1\n2.0,0.0\n");

    const DataFile uv("DAD1.UV", "UV", std::vector<double>{1.0}, std::vector<std::int64_t>{200, 202},
                      matrix<double>({{0.0, 1e-5}}), {});
    EXPECT_EQ(uv.to_csvstr(std::nullopt, ";"), "RT (min);200;202\n1.0;0.0;1e-05\n");

    const DataFile waters("_FUNC001.DAT", "MS", std::vector<float>{1.5F}, std::vector<float>{500.1F},
                          matrix<std::int64_t>({{-80}}), {});
    EXPECT_EQ(waters.to_csvstr(), "RT (min),500.1\n1.5,-80\n");

    // No labels: the delimiter still follows the header word and every time.
    const DataFile empty("MSD1.MS", "MS", std::vector<double>{0.5, 1.0}, std::vector<double>{},
                         RowMatrix<std::uint32_t>(2, 0), {});
    EXPECT_EQ(empty.to_csvstr(), "RT (min),\n0.5,\n1.0,\n");
    // An empty LabelList selects no columns, unlike the default argument, which prints them all.
    EXPECT_EQ(ms_file().to_csvstr(LabelList{}, ";"), "RT (min);\n0.0033333333333333335;\n0.5;\n");
}

TEST(DataFileTest, RequestedLabelsPrintAsGivenAndPickTheirColumns) {
    const auto file = ms_file();
    // Labels 52 (integer) and 50.0 pick columns 2 and 0 in that order and print in the form given,
    // not as stored.
    EXPECT_EQ(file.to_csvstr(LabelList{std::int64_t{52}, 50.0}),
              "RT (min),52,50.0\n0.0033333333333333335,96,0\n0.5,4294967295,7\n");
    // extract_traces returns one row per label and one column per time, the transpose of the CSV
    // layout: all three labels give a 3×2 matrix, and a single Label gives a 1×2 matrix.
    const auto traces = std::get<RowMatrix<std::uint32_t>>(file.extract_traces(LabelList{std::int64_t{51}, 50.0}));
    EXPECT_EQ(traces, matrix<std::uint32_t>({{1520, 8}, {0, 7}}));
    const auto all = std::get<RowMatrix<std::uint32_t>>(file.extract_traces());
    EXPECT_EQ(all, matrix<std::uint32_t>({{0, 7}, {1520, 8}, {96, 4294967295U}}));
    const auto single = std::get<RowMatrix<std::uint32_t>>(file.extract_traces(Label{std::int64_t{52}}));
    EXPECT_EQ(single, matrix<std::uint32_t>({{96, 4294967295U}}));
}

TEST(DataFileTest, LabelRequestErrors) {
    const auto file = ms_file();
    try {
        (void)file.extract_traces(LabelList{50.0, std::int64_t{53}, std::int64_t{54}});
        FAIL() << "a missing label must fail";
    } catch (const KeyError& error) {
        // Only the first missing label, 53, is named, though 54 is also absent.
        EXPECT_STREQ(error.what(), "Label 53 not in MSD1.MS.");
    }
    // A text label against numeric labels raises ValueError from extract_traces but KeyError
    // through to_csvstr.
    EXPECT_THROW((void)file.extract_traces(Label{std::string("50")}), ValueError);
    EXPECT_THROW((void)file.to_csvstr(LabelList{std::string("50")}), KeyError);

    // Fixed channel lists are not sorted: every label must still find its own column.
    const DataFile unsorted("_FUNC001.DAT", "UV", std::vector<float>{1.0F}, std::vector<float>{300.5F, 100.25F, 200.0F},
                            matrix<std::uint32_t>({{1, 2, 3}}), {});
    // 100.25 is column 1 (value 2), 200.0 is column 2 (value 3) and 300.5 is column 0 (value 1),
    // hence the row 2,3,1.
    EXPECT_EQ(unsorted.to_csvstr(LabelList{100.25, 200.0, 300.5}), "RT (min),100.25,200.0,300.5\n1.0,2,3,1\n");
}

TEST(DataFileTest, ConstructionChecksDetector) {
    try {
        // PDA is not an accepted detector name; the next case shows that text retention times are
        // refused too.
        DataFile("X.CH", "PDA", std::vector<double>{}, std::vector<std::string>{}, RowMatrix<double>(0, 0), {});
        FAIL();
    } catch (const ValueError& error) {
        EXPECT_STREQ(error.what(), "Wrong argument parameters for DataFile.");
    }
    EXPECT_THROW(DataFile("X.CH", "UV", std::vector<std::string>{"a"}, std::vector<std::string>{""},
                          RowMatrix<double>(1, 1), {}),
                 ValueError);
}

TEST(DataFileTest, ShortMatrixFailsAndLeavesAnExistingCsvUntouched) {
    testing::TempFolder folder;
    const auto target = folder / "out.csv";
    io::write_file_atomically(target, "previous\n");
    // Two times but only one data row: export must fail before anything replaces out.csv.
    const DataFile short_file("S.CH", "UV", std::vector<double>{1.0, 2.0}, std::vector<std::string>{"254"},
                              matrix<double>({{1.0}}), {});
    EXPECT_THROW(short_file.export_csv(target), ValueError);
    EXPECT_EQ(io::read_text_file(target), "previous\n");

    // Rows beyond the retention times are not written.
    const DataFile long_file("L.CH", "UV", std::vector<double>{1.0}, std::vector<std::string>{"254"},
                             matrix<double>({{1.0}, {2.0}}), {});
    long_file.export_csv(target);
    EXPECT_EQ(io::read_text_file(target), "RT (min),254\n1.0,1.0\n");
}

TEST(DataFileTest, InfoSummarisesEveryField) {
    const std::string info = ms_file().get_info();
    // 25 characters: a newline, seven dashes, the base name and seven dashes, each followed by a
    // newline; the directory part of the path does not appear.
    EXPECT_EQ(info.substr(0, 25), "\n-------\nMSD1.MS\n-------\n");
    EXPECT_THAT(info, HasSubstr("Detector: MS\n"));
    EXPECT_THAT(info, HasSubstr("Ylabels: [50.0 51.0 52.0]\n"));
    EXPECT_THAT(info, HasSubstr("Data: [[0 1520 96]\n [7 8 4294967295]]\n"));
    EXPECT_THAT(info, HasSubstr("Metadata: {'date': 'd'}\n"));
    const DataFile longer("L.CH", std::nullopt, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8},
                          std::vector<std::string>{""}, RowMatrix<double>(RowMatrix<double>::Zero(8, 1)), {});
    // Eight times are cut to the first three and the last three.
    EXPECT_THAT(longer.get_info(), HasSubstr("Xlabels: [1.0 2.0 3.0 ... 6.0 7.0 8.0]\n"));
}

TEST(DataDirectoryTest, IndexesFilesByNameAndDetector) {
    std::vector<DataFile> files;
    files.emplace_back("DAD1.UV", "UV", std::vector<double>{1.0}, std::vector<std::int64_t>{254},
                       matrix<double>({{1.0}}), Metadata{});
    files.emplace_back("PRESSURE.CH", std::nullopt, std::vector<double>{1.0}, std::vector<std::string>{""},
                       matrix<double>({{2.0}}), Metadata{{"signal", "Pressure"}});
    files.push_back(ms_file());
    // PRESSURE.CH has no detector, so it goes to analog rather than datafiles, yet by_name still
    // holds all three files.
    const DataDirectory directory("/data/RUN01.D", std::move(files), Metadata{{"vendor", "Agilent"}});

    EXPECT_EQ(directory.name, "RUN01.D");
    ASSERT_EQ(directory.datafiles.size(), 2U);
    ASSERT_EQ(directory.analog.size(), 1U);
    EXPECT_EQ(directory.analog.front()->name, "PRESSURE.CH");
    EXPECT_EQ(directory.by_name.size(), 3U);
    EXPECT_EQ(directory.detectors, (std::set<std::string>{"MS", "UV"}));
    // Both lookups ignore case.
    EXPECT_EQ(directory.get_file("msd1.ms").name, "MSD1.MS");
    EXPECT_EQ(directory.get_detector("uv").front()->name, "DAD1.UV");

    std::ostringstream printed;
    printed << directory;
    EXPECT_EQ(printed.str(), "RUN01.D: DAD1.UV - MSD1.MS");
    std::ostringstream listing;
    directory.list_analog(listing);
    // Each analog file prints its name and its signal metadata, followed by a blank line.
    EXPECT_EQ(listing.str(), "PRESSURE.CH: Pressure\n\n");

    const std::string info = directory.get_info();
    // The same frame as a file's info, but with equals signs, then the directory section; analog
    // files are left out.
    EXPECT_EQ(info.substr(0, 28), "\n=======\nRUN01.D\n=======\nDir");
    EXPECT_THAT(info, HasSubstr("Directory Metadata: {'vendor': 'Agilent'}\n"));
    EXPECT_THAT(info, Not(HasSubstr("PRESSURE.CH")));
    EXPECT_EQ(info.back(), '\n');

    try {
        (void)directory.get_file("nope.ch");
        FAIL();
    } catch (const KeyError& error) {
        EXPECT_STREQ(error.what(), "Data file nope.ch not found in RUN01.D.");
    }
    try {
        (void)directory.get_detector("FID");
        FAIL();
    } catch (const KeyError& error) {
        EXPECT_STREQ(error.what(), "Detector FID not found in RUN01.D.");
    }
}

TEST(DataDirectoryTest, LaterFileWithTheSameNameReplacesTheEarlierOne) {
    std::vector<DataFile> files;
    files.emplace_back("a/x.ch", "UV", std::vector<double>{1.0}, std::vector<std::string>{"1"},
                       matrix<double>({{1.0}}), Metadata{});
    files.emplace_back("b/X.CH", "UV", std::vector<double>{1.0}, std::vector<std::string>{"2"},
                       matrix<double>({{2.0}}), Metadata{});
    const DataDirectory directory("D.D", std::move(files), {});
    // Lookup is by base name without case, so b/X.CH replaces a/x.ch in by_name while datafiles
    // keeps both.
    EXPECT_EQ(directory.get_file("X.ch").name, "X.CH");
    EXPECT_EQ(directory.datafiles.size(), 2U);
}

}  // namespace
}  // namespace elutra::corvane
