/*
 * Tests the MassLynx function, index and side-file parsers on byte images that the fixture writers
 * put in a temporary folder. Each function is a _FUNCnnn.DAT data file plus an .IDX index of
 * per-scan offsets, pair counts and times. The fixture's function helper writes both, with the
 * scans back to back and times of 0.5, 1.0, 1.5 minutes. The tests cover the 2-, 4-, 6- and 8-byte
 * pair formats, the rounding of keys into column labels, calibration, sums that stop at the range
 * end, and the directory reader with its header, polarity and analog files. They also check the
 * ParseError or FileNotFound raised on cut or inconsistent files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "corvane/waters/waters.hpp"
#include "fixture_writers.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::corvane::masslynx {
namespace {

using fixtures::Bytes;
using ::testing::HasSubstr;

class MasslynxTest : public ::testing::Test {
protected:
    void write(const std::string& name, const Bytes& bytes) { fixtures::write_file(folder / name, bytes); }
    void text(const std::string& name, const std::string& content) { fixtures::write_text(folder / name, content); }
    // A function's data file and its index, the pairs of each scan back to back.
    void function(const std::string& number, std::size_t width, const std::vector<std::uint32_t>& pairs,
                  const Bytes& data) {
        std::vector<float> times;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // Scan i gets time 0.5 × (i + 1), which is why the CSV rows below start at 0.5.
            times.push_back(0.5F * static_cast<float>(i + 1));
        }
        write("_FUNC" + number + ".IDX", fixtures::waters_index(fixtures::consecutive_index(pairs, width, times)));
        write("_FUNC" + number + ".DAT", data);
    }
    testing::TempFolder folder;
};

// Returns the matrix of the requested cell type; std::get throws std::bad_variant_access if the
// file holds another.
template <typename T>
const RowMatrix<T>& matrix_of(const DataFile& file) {
    return std::get<RowMatrix<T>>(file.data);
}

TEST_F(MasslynxTest, IndexMasksPairCountsAndFindsThePairWidth) {
    // Only the low 22 bits count the pairs: (3 << 22) | 16 reads as 16. The width follows from the
    // last scan: (1200 − 600) / 100 = 6.
    write("_FUNC001.IDX", fixtures::waters_index({{0, (3U << 22) | 16, 0.25F}, {600, 100, 0.5F}}));
    write("_FUNC001.DAT", Bytes(1200));
    const auto index = parse_funcidx(folder / "_FUNC001.DAT");
    EXPECT_EQ(index.times, (std::vector<float>{0.25F, 0.5F}));
    EXPECT_EQ(index.pair_counts, (std::vector<std::uint32_t>{16, 100}));
    EXPECT_EQ(index.bytes_per_pair, 6U);

    // A single scan of zero pairs leaves no width to find.
    write("_FUNC002.IDX", fixtures::waters_index({{0, 0, 1.0F}}));
    write("_FUNC002.DAT", Bytes(8));
    EXPECT_THROW((void)parse_funcidx(folder / "_FUNC002.DAT"), ParseError);
    // The only scan with pairs spreads 4 pairs over 12 bytes, a width of 3, which parse_function
    // refuses by name.
    write("_FUNC003.IDX", fixtures::waters_index({{0, 4, 1.0F}, {0, 0, 1.0F}}));
    write("_FUNC003.DAT", Bytes(12));
    try {
        (void)parse_function(folder / "_FUNC003.DAT");
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_STREQ(error.what(), "The 3-bytes format is not supported.");
    }
}

TEST_F(MasslynxTest, FixedChannelFormats) {
    // Function 1's mass list supplies the channel labels; its 0.0 entry yields no channel, which
    // leaves 300.5 and 100.25.
    write("_FUNCTNS.INF", fixtures::functns_inf({{300.5F, 0.0F, 100.25F}, {200.0F}}));
    Bytes two;
    two.append_le<std::uint16_t>(0x0123).append_le<std::uint16_t>(8).append_le<std::uint16_t>(0)
        .append_le<std::uint16_t>(0xFFFF);
    function("001", 2, {2, 2}, two);
    const auto channels = parse_function(folder / "_FUNC001.DAT");
    EXPECT_EQ(channels.detector, "UV");
    EXPECT_EQ(std::get<std::vector<float>>(channels.ylabels), (std::vector<float>{300.5F, 100.25F}));
    // The cells match the high 13 bits of each word shifted left by twice the low 3 bits: 0x0123
    // gives 36 << 6 = 2304, 8 gives 1 << 0 = 1, and 0xFFFF gives 8191 << 14.
    const RowMatrix<std::uint32_t> expected2 = (RowMatrix<std::uint32_t>(2, 2) << 2304, 1, 0, 8191U << 14).finished();
    EXPECT_EQ(matrix_of<std::uint32_t>(channels), expected2);

    Bytes four;
    four.append_le<std::uint32_t>((10U << 22) | 2048).append_le<std::uint32_t>((12U << 22) | (1U << 21) | 1024);
    function("002", 4, {1, 1}, four);
    const auto floats = parse_function(folder / "_FUNC002.DAT");
    EXPECT_EQ(matrix_of<double>(floats), (RowMatrix<double>(2, 1) << 2.0, 4.0).finished());

    // The values must fill one row per scan.
    function("002", 4, {1, 0}, four.truncated(4));
    EXPECT_THROW((void)parse_function(folder / "_FUNC002.DAT"), ParseError);
}

TEST_F(MasslynxTest, SixByteSpectra) {
    // pair6 takes a value and its exponent, then a key mantissa and its exponent. The expected
    // numbers fit key = mantissa × 2^(exponent − 23) and value × 4^exponent, so (500 << 4 | 1) ×
    // 2^−4 = 500.0625 and 1 × 4^1 = 4.
    Bytes six;
    six.append(fixtures::pair6(-5, 2, 3, 23));             // key 3.0, value -80
    six.append(fixtures::pair6(7, 0, 3, 23));              // same key, +7
    six.append(fixtures::pair6(1, 1, (500U << 4) | 1, 19));  // key 500.0625
    function("001", 6, {2, 1}, six);
    // Precision 4 keeps both keys distinct, and the polarity character is stored in the file
    // metadata.
    const auto file = parse_function(folder / "_FUNC001.DAT", 4, '+');
    EXPECT_EQ(file.detector, "MS");
    EXPECT_EQ(file.metadata, (Metadata{{"polarity", "+"}}));
    EXPECT_EQ(std::get<std::vector<double>>(file.ylabels), (std::vector<double>{3.0, 500.0625}));
    // Both pairs of the first scan share key 3.0, so that cell holds their sum, −80 + 7 = −73.
    EXPECT_EQ(matrix_of<std::int64_t>(file), (RowMatrix<std::int64_t>(2, 2) << -73, 0, 0, 4).finished());
    EXPECT_EQ(file.to_csvstr(), "RT (min),3.0,500.0625\n0.5,-73,0\n1.0,0,4\n");
}

TEST_F(MasslynxTest, EightByteSpectraRoundAndCalibrate) {
    Bytes eight;
    eight.append_le<std::uint64_t>(fixtures::pair8(500.25, 12.75));
    eight.append_le<std::uint64_t>(fixtures::pair8(499.75, 1.5));
    eight.append_le<std::uint64_t>(fixtures::pair8(120.5, 3.0));
    function("001", 8, {2, 1}, eight);
    // At precision 2 each key keeps its own label, and the labels come out in ascending order.
    const auto exact = parse_function(folder / "_FUNC001.DAT", 2);
    EXPECT_EQ(std::get<std::vector<double>>(exact.ylabels), (std::vector<double>{120.5, 499.75, 500.25}));
    const auto rounded = parse_function(folder / "_FUNC001.DAT", 0);
    // 500.25 -> 500, 499.75 -> 500 (12 + 1 after dropping each fraction), 120.5 -> 120 (ties to even).
    EXPECT_EQ(std::get<std::vector<double>>(rounded.ylabels), (std::vector<double>{120.0, 500.0}));
    EXPECT_EQ(matrix_of<std::int64_t>(rounded), (RowMatrix<std::int64_t>(2, 2) << 0, 13, 3, 0).finished());

    // With coefficients {0.1, 1.0} each key becomes 0.1 + 1.0 × key before rounding, and the
    // labels turn into 32-bit floats: 120.5 gives 120.6, and 499.75 gives 499.8 rather than 499.9.
    const auto calibrated = parse_function(folder / "_FUNC001.DAT", 1, '-', std::vector<double>{0.1, 1.0});
    EXPECT_EQ(std::get<std::vector<float>>(calibrated.ylabels), (std::vector<float>{120.6F, 499.8F, 500.4F}));
    EXPECT_EQ(calibrate(500.0, {0.1, 1.0}), 500.1F);
    // The squared key is the 32-bit rounding of (32-bit key) times the 64-bit key, not of the
    // 32-bit key squared (233848.78125).
    EXPECT_EQ(calibrate(483.5791244506836, {0.0, 0.0, 1.0}), 233848.765625F);
    // calc_frac reads the fraction bits over their count: 1 over 2 bits is 1/4.
    EXPECT_EQ(calc_frac(1, 2), 0.25);

    // The index announces more pairs than the data file holds.
    function("002", 8, {2, 1}, eight);
    // The replaced index claims 2 + 2 pairs of 8 bytes, which is 32 bytes, from a 24-byte file.
    write("_FUNC002.IDX", fixtures::waters_index({{0, 2, 0.5F}, {8, 2, 1.0F}}));
    EXPECT_THROW((void)parse_function(folder / "_FUNC002.DAT"), ParseError);
}

// The 8-byte pair fields decoded one by one, as the format describes them: integer bits, then the
// integer part and the fraction added.
double reference_key8(std::uint64_t word) {
    // The key is the top 36 bits. Its top 5 bits give the count of integer bits, and the other 31
    // bits split into integer and fraction, so 16 integer bits leave 15 for the fraction.
    const std::uint64_t key_bits = word >> 28;
    const unsigned integer_bits = static_cast<unsigned>(key_bits >> 31);
    const unsigned fraction_bits = 31 - integer_bits;
    const std::uint64_t integer = (key_bits >> fraction_bits) & ((std::uint64_t{1} << integer_bits) - 1);
    return static_cast<double>(integer) + calc_frac(key_bits & ((std::uint64_t{1} << fraction_bits) - 1), fraction_bits);
}

double reference_value8(std::uint64_t word) {
    // The value is the low 28 bits: a 6-bit count of integer bits above 22 bits, of which only the
    // low 21 are read. A count beyond 21 becomes a left shift of a 21-bit integer, so a count of
    // 40 gives shift 19 and no fraction.
    const std::uint64_t value_bits = word & 0xFFFFFFF;
    unsigned integer_bits = static_cast<unsigned>(value_bits >> 22);
    const unsigned shift = integer_bits > 21 ? integer_bits - 21 : 0;
    integer_bits -= shift;
    const unsigned fraction_bits = 21 - integer_bits;
    const std::uint64_t integer = ((value_bits >> fraction_bits) & ((std::uint64_t{1} << integer_bits) - 1)) << shift;
    return static_cast<double>(integer) + calc_frac(value_bits & ((std::uint64_t{1} << fraction_bits) - 1), fraction_bits);
}

TEST_F(MasslynxTest, EightByteWordsOfEveryFieldWidthDecodeAsTheirFields) {
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> words;
    Bytes data;
    // Each integer width from 0 to 31 gets one word with random fraction bits. Value widths run
    // from 9 to 40, so every value fits a 64-bit cell.
    for (std::uint64_t integer_bits = 0; integer_bits < 32; ++integer_bits) {
        const std::uint64_t key = (integer_bits << 31) | (random() & 0x7FFFFFFF);
        const std::uint64_t value = ((integer_bits + 9) << 22) | (random() & 0x3FFFFF);  // up to 2^40
        words.push_back((key << 28) | value);
        data.append_le<std::uint64_t>(words.back());
    }
    function("001", 8, std::vector<std::uint32_t>(words.size(), 1), data);
    // Labels are rounded at 4 decimals, so each key is matched to its nearest label rather than
    // compared exactly.
    const auto file = parse_function(folder / "_FUNC001.DAT", 4);
    const auto& labels = std::get<std::vector<double>>(file.ylabels);
    const auto& cells = matrix_of<std::int64_t>(file);
    for (std::size_t scan = 0; scan < words.size(); ++scan) {
        const double key = reference_key8(words[scan]);
        const auto column = std::min_element(labels.begin(), labels.end(), [&](double a, double b) {
            return std::abs(a - key) < std::abs(b - key);
        }) - labels.begin();
        EXPECT_LE(std::abs(labels[static_cast<std::size_t>(column)] - key), 0.5e-4 + std::abs(key) * 1e-12) << scan;  // half a step, plus the rounding of key * 10^4
        // The cell must equal the reference value with its fraction dropped by the cast.
        EXPECT_EQ(cells(static_cast<Eigen::Index>(scan), column),
                  static_cast<std::int64_t>(reference_value8(words[scan]))) << scan;
    }
}

// Found by fuzzing: two values near 2^63 in one cell overflowed the 64-bit cell (undefined). The
// 6-byte sums had the same fault with many more pairs.
TEST_F(MasslynxTest, SpectraSumsBeyondTheCellRangeStayAtTheRangeEnd) {
    const std::uint64_t key = (std::uint64_t{16} << 31) | (std::uint64_t{1} << 30);  // 2^30 * 2^-15: m/z 32768
    const std::uint64_t huge = (std::uint64_t{63} << 22) | 0x1FFFFF;                    // (2^21 - 1) * 2^42
    Bytes data;
    // Both pairs fall into the one cell of the single scan; their sum passes 2^63 − 1 and must
    // stop there.
    for (int i = 0; i < 2; ++i) data.append_le<std::uint64_t>((key << 28) | huge);
    function("001", 8, {2}, data);
    const auto file = parse_function(folder / "_FUNC001.DAT", 0);
    EXPECT_EQ(matrix_of<std::int64_t>(file)(0, 0), std::numeric_limits<std::int64_t>::max());

    // 6-byte pairs: 32767 * 2^30 each; 262,200 of them pass 2^63 (signed overflow, undefined).
    Bytes six;
    // 2^63 / (32767 × 2^30) = 2^33 / 32767, about 262152, so 262,200 pairs are enough to pass the
    // range.
    const std::uint32_t pairs = 262200;
    for (std::uint32_t i = 0; i < pairs; ++i) six.append(fixtures::pair6(32767, 15, 3, 23));
    function("002", 6, {pairs}, six);
    const auto sums = parse_function(folder / "_FUNC002.DAT", 0);
    EXPECT_EQ(matrix_of<std::int64_t>(sums)(0, 0), std::numeric_limits<std::int64_t>::max());
}

// Large functions are filled by several workers, each over its own run of scans.
TEST_F(MasslynxTest, ALargeFunctionSumsEveryPairIntoItsOwnScan) {
    // The zero-pair scan must come out as an all-zero row.
    const std::vector<std::uint32_t> counts{80000, 3, 0, 50000, 1, 7000, 9};  // two runs or more, uneven
    RowMatrix<std::int64_t> expected = RowMatrix<std::int64_t>::Zero(static_cast<Eigen::Index>(counts.size()), 50);
    Bytes data;
    std::size_t i = 0;
    for (std::size_t scan = 0; scan < counts.size(); ++scan) {
        for (std::uint32_t p = 0; p < counts[scan]; ++p, ++i) {
            // Because 7 and 50 share no factor, the first scan's 80000 pairs reach all 50 columns,
            // so exactly 50 labels appear.
            const auto column = static_cast<Eigen::Index>((i * 7 + scan) % 50);
            const auto value = static_cast<std::int64_t>(1 + i % 3);
            data.append_le<std::uint64_t>(fixtures::pair8(100.0 + static_cast<double>(column), static_cast<double>(value)));
            expected(static_cast<Eigen::Index>(scan), column) += value;
        }
    }
    function("001", 8, counts, data);
    const auto file = parse_function(folder / "_FUNC001.DAT", 0);
    EXPECT_EQ(std::get<std::vector<double>>(file.ylabels).size(), 50u);
    EXPECT_EQ(matrix_of<std::int64_t>(file), expected);
}

TEST_F(MasslynxTest, DirectoryWithPolarityCalibrationAnalogAndMetadata) {
    Bytes eight;
    eight.append_le<std::uint64_t>(fixtures::pair8(500.0, 10.0));
    function("002", 8, {1}, eight);
    function("001", 8, {1}, eight);
    // 832 bytes hold two function records of 416 bytes each, matching the 3 × 416 table further
    // down.
    write("_FUNCTNS.INF", Bytes(832));
    // Only function 1 gets a polarity section.
    text("_extern.inf", "Instrument Parameters - Function 1:\nPolarity\t\t\tPositive+\nOther\n");
    // The Acquired Date and Time join into one date, Bottle Number becomes vialpos, and each Cal
    // Function line gives that function's coefficients.
    text("_HEADER.TXT",
         "$$ Acquired Date: 12-Mar-2021\n$$ Acquired Time: 14:05:33\n$$ Bottle Number: 2:5\n"
         "$$ Cal Function 1: 0.5,1.0,T1\n$$ Cal Function 2: 7.0,1.0,T1\n");
    // The ELSD record's name loses its "(12)" and its "$CC$", leaving two spaces in "ELSD
    // Signal". The Pressure record ends with its unit and becomes an analog trace instead of a
    // data file.
    write("_CHROMS.INF", fixtures::chroms_inf({"ELSD (12) Signal$CC$", "Pressure (psi),a,b,c,d,psi"}));
    write("_CHRO001.DAT", fixtures::chro_dat({{0.1F, 1.5F}, {0.2F, 2.5F}}));
    write("_CHRO002.DAT", fixtures::chro_dat({{0.1F, 100.0F}}));

    const auto directory = waters::read(folder.path(), {.prec = 1});
    EXPECT_EQ(directory.metadata,
              (Metadata{{"vendor", "Waters"}, {"date", "12-Mar-2021 14:05:33"}, {"vialpos", "2:5"}}));
    ASSERT_EQ(directory.datafiles.size(), 3U);
    const auto& first = *directory.datafiles[0];
    EXPECT_EQ(first.name, "_FUNC001.DAT");
    EXPECT_EQ(first.detector, "MS");
    // Function 1's key is calibrated by 0.5 + 1.0 × 500 = 500.5 and stored as a float.
    EXPECT_EQ(std::get<std::vector<float>>(first.ylabels), (std::vector<float>{500.5F}));
    const auto& second = *directory.datafiles[1];
    EXPECT_EQ(second.detector, "UV");  // no second polarity section: no calibration either
    EXPECT_EQ(std::get<std::vector<double>>(second.ylabels), (std::vector<double>{500.0}));
    const auto& elsd = *directory.datafiles[2];
    EXPECT_EQ(elsd.detector, "ELSD");
    EXPECT_EQ(elsd.metadata, (Metadata{{"signal", "ELSD  Signal"}}));
    // The 32-bit times 0.1F and 0.2F print with all the digits of their double values, and the
    // label row after "RT (min)," is empty.
    EXPECT_EQ(elsd.to_csvstr(), "RT (min),\n0.10000000149011612,1.5\n0.20000000298023224,2.5\n");
    ASSERT_EQ(directory.analog.size(), 1U);
    EXPECT_EQ(directory.analog[0]->metadata, (Metadata{{"signal", "Pressure (psi)"}, {"unit", "psi"}}));
    write("FLOW.INF", fixtures::chroms_inf({"Flow$C$CC$C$"}));  // one removal pass: "$CC$" forms anew
    EXPECT_EQ(masslynx::parse_chroinf(folder / "FLOW.INF").at(0).name, "Flow$CC$");

    // The requested name matches regardless of case.
    const auto only = waters::read(folder.path(), {.requested_files = {"_func002.dat"}});
    ASSERT_EQ(only.datafiles.size(), 1U);
    EXPECT_EQ(only.datafiles[0]->detector, "UV");

    // The listing names both _CHRO files, including the one that read put under analog.
    const auto metadata = waters::read_metadata(folder.path());
    EXPECT_EQ(std::get<std::vector<std::string>>(metadata.datafiles),
              (std::vector<std::string>{"_FUNC001.DAT", "_FUNC002.DAT", "_CHRO001.DAT", "_CHRO002.DAT"}));
}

TEST_F(MasslynxTest, SideFileRules) {
    text("_HEADER.TXT", "$$ Cal Function 1: 1.5,0.99,1e-6,T1\n");
    text("_extern.inf", "Instrument Parameters - Function 1:\nMode\nName\t-\n");
    write("_FUNCTNS.INF", Bytes());
    // A Name line whose value is "-" passes, and the empty function table yields no spectra.
    EXPECT_EQ(parse_spectrum(folder.path()).size(), 0U);
    // The same line with an empty value after the tab is refused as HRMS.
    text("_extern.inf", "Instrument Parameters - Function 1:\nMode\nName\t\n");
    try {
        (void)parse_spectrum(folder.path());
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_STREQ(error.what(), "Waters HRMS data is not supported.");
    }
    // A 10-byte function table must fail even with no polarity sections to read.
    write("_FUNCTNS.INF", Bytes(10));
    text("_extern.inf", "");
    EXPECT_THROW((void)parse_spectrum(folder.path()), ParseError);

    // Metadata: an empty date value counts; a blank one does not; a time needs a date.
    text("_HEADER.TXT", "$$ Acquired Date: \n$$ Bottle Number:  \n");
    EXPECT_EQ(parse_metadata(folder.path()), (Metadata{{"vendor", "Waters"}, {"date", " "}}));
    text("_HEADER.TXT", "$$ Acquired Date:  \n$$ Acquired Time: 10:00\n");
    EXPECT_THROW((void)parse_metadata(folder.path()), ParseError);
    // A date line without its colon is also an error.
    text("_HEADER.TXT", "$$ Acquired Date\n");
    EXPECT_THROW((void)parse_metadata(folder.path()), ParseError);
}

// A function table with more records than data files: the message names the missing files.
TEST_F(MasslynxTest, MissingFunctionFilesAreNamed) {
    // Three 416-byte records describe three functions, none of whose data files exist.
    write("_FUNCTNS.INF", Bytes(3 * 416));
    try {
        (void)parse_spectrum(folder.path());
        ADD_FAILURE() << "no error";
    } catch (const FileNotFound& error) {
        EXPECT_THAT(error.what(), HasSubstr("describes 3 functions, but their data files _FUNC001.DAT, "
                                            "_FUNC002.DAT, _FUNC003.DAT are missing."));
    }
    // With _FUNC002 present, only the other two files are named.
    function("002", 2, {1}, Bytes(2));
    EXPECT_THAT([&] { (void)parse_spectrum(folder.path()); },
                ::testing::ThrowsMessage<FileNotFound>(HasSubstr("data files _FUNC001.DAT, _FUNC003.DAT are missing")));
    // An analog file cut inside a (time, value) pair.
    write("_CHRO001.DAT", Bytes(128 + 8 * 3 + 5));
    // After the 128-byte header, 3 × 8 + 5 = 29 bytes remain, which is the number the message
    // reports.
    EXPECT_THAT([&] { (void)parse_chrodat(folder / "_CHRO001.DAT", "Pressure"); },
                ::testing::ThrowsMessage<ParseError>(HasSubstr("29 bytes, not a whole number of 8-byte")));
}

// Files cut short or with counts that promise more than is there: each is a ParseError
// naming the file and what was being read.
TEST_F(MasslynxTest, TruncationTable) {
    struct Cut {
        std::string file;
        std::function<void()> parse;
        std::string what;
    };
    const std::vector<Cut> cuts = {
        {"_FUNC001.DAT",
         [&] {
             // Width (32 - 16) / 2 = 8, but 5 + 2 pairs of 8 bytes need 56.
             write("_FUNC001.IDX", fixtures::waters_index({{0, 5, 0.5F}, {16, 2, 1.0F}}));
             write("_FUNC001.DAT", Bytes(32));
             (void)parse_function(folder / "_FUNC001.DAT");
         },
         "7 data pairs"},
        {"_FUNC002.IDX",
         [&] {
             // The second scan starts at byte 64 of a 32-byte data file, so the error names the
             // index rather than the data file.
             write("_FUNC002.IDX", fixtures::waters_index({{0, 1, 0.5F}, {64, 2, 1.0F}}));
             write("_FUNC002.DAT", Bytes(32));
             (void)parse_function(folder / "_FUNC002.DAT");
         },
         "beyond the 32-byte data file"},
        {"_CHRO001.DAT",
         [&] {
             // 100 bytes end inside the 128-byte analog header.
             write("_CHRO001.DAT", Bytes(100));
             (void)parse_chrodat(folder / "_CHRO001.DAT", "x");
         },
         "the analog file header"},
        {"_FUNCTNS.INF",
         [&] {
             // 200 bytes end before the third 416-byte record.
             write("_FUNCTNS.INF", Bytes(200));
             function("003", 2, {1}, Bytes(2));
             (void)parse_function(folder / "_FUNC003.DAT");
         },
         "has no record for function 3"},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.file);
        // Each case must throw a ParseError naming both the file and what was being read; any
        // other exception type escapes the catch and fails the test.
        try {
            cut.parse();
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            EXPECT_THAT(error.what(), HasSubstr(cut.file));
            EXPECT_THAT(error.what(), HasSubstr(cut.what));
        }
    }
}

}  // namespace
}  // namespace elutra::corvane::masslynx
