// Old signal-file versions, detector naming, and files that are damaged or of a version
// the reader does not know: each must read right or fail saying what was found.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/agilent/chemstation.hpp"
#include "fixture_writers.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::corvane::chemstation {
namespace {

using fixtures::Bytes;
using ::testing::AllOf;
using ::testing::HasSubstr;

// Each test writes its fixture bytes into a fresh temporary folder and then hands the real path to
// a parser, so the parser's own file reading and file-name handling take part in every case.
class ChemstationVersionsTest : public ::testing::Test {
protected:
    // Returns the full path for the parser; writing the same name again replaces the earlier file,
    // because the writer truncates.
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        const auto path = folder / name;
        fixtures::write_file(path, bytes);
        return path;
    }
    // Only a ParseError is caught, so any other exception ends the test. If parsing succeeds, the
    // test is marked failed and an empty string comes back, which makes the caller's substring
    // checks fail too.
    std::string error_of(const std::string& name, const Bytes& bytes) {
        const auto path = write(name, bytes);
        try {
            (void)parse_file(path, 0);
        } catch (const ParseError& error) {
            return error.what();
        }
        ADD_FAILURE() << name << ": no error";
        return {};
    }
    testing::TempFolder folder;
};

// Both helpers assume the parser produced double times and a double matrix; any other alternative
// makes std::get throw and the test fail.
const std::vector<double>& times_of(const DataFile& file) { return std::get<std::vector<double>>(file.xlabels); }
const RowMatrix<double>& values_of(const DataFile& file) { return std::get<RowMatrix<double>>(file.data); }

// Shaped after a public v81 FID trace: 2,699 points, the first 134,406 counts at 1/7680 pA each,
// 3.0004448 to 11.9971115 min.
TEST_F(ChemstationVersionsTest, Version81ReadsDoubleDeltasWithTheOldHeader) {
    // The first count, 134406, is far past 16 bits. After it, a sawtooth of 37 per point over 50
    // points and a drift of minus one every 7 points keep later changes small. 134406 / 7680 =
    // 17.50078125 is the first expected value.
    std::vector<std::int64_t> counts(2699);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = 134406 + static_cast<std::int64_t>(i % 50) * 37 - static_cast<std::int64_t>(i / 7);
    }
    // Minutes become milliseconds as floats, so start and end carry float rounding that the step
    // check below reproduces.
    const float start = 3.0004448F * 60000.0F;
    const float end = 11.9971115F * 60000.0F;
    const auto file = parse_ch(write("FID1A.CH", fixtures::ch_double_delta("81", start, end, 1.0 / 7680, counts,
                                                                         {{0x18, "5970 mix 10nG"},
                                                                          {0x94, "J. Doe"},
                                                                          {0xB2, "03 Apr 96 10:41 am"},
                                                                          {0xD0, "GC 5890"},
                                                                          {0xDA, "GC"},
                                                                          {0x244, "pA"}})));
    EXPECT_EQ(file.detector, "FID");
    ASSERT_EQ(values_of(file).rows(), 2699);
    EXPECT_NEAR(values_of(file)(0, 0), 17.500781, 5e-7);
    EXPECT_EQ(values_of(file)(2698, 0), static_cast<double>(counts.back()) / 7680);
    EXPECT_NEAR(times_of(file).front(), 3.0004448, 1e-6);
    EXPECT_NEAR(times_of(file).back(), 11.9971115, 1e-6);
    // 2,699 points span 2,698 intervals; using the same float start and end keeps the expected
    // step exact to 1e-15.
    EXPECT_NEAR(times_of(file)[1] - times_of(file)[0], (static_cast<double>(end) - start) / 2698.0 / 60000.0, 1e-15);
    EXPECT_EQ(file.metadata, (Metadata{{"notebook", "5970 mix 10nG"},
                                       {"operator", "J. Doe"},
                                       {"date", "03 Apr 96 10:41 am"},
                                       {"instrument", "GC 5890"},
                                       {"unit", "pA"}}));
}

TEST_F(ChemstationVersionsTest, Version8ReadsDeltaBlocksLikeVersion30) {
    std::vector<std::int32_t> raw(600);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Steps between neighbours are 2i - 1, at most 1197, while values reach 357,801. The 600
        // values fill blocks of 255, 255 and 90.
        raw[i] = static_cast<std::int32_t>(i * i) - 1000;  // values past 16 bits, over three blocks
    }
    // Head "8" is not "30", so ch_delta uses the 6144-byte header, with strings written one
    // character every two bytes and the signal at 4213. 60000 to 660000 ms gives the 1 to 11 min
    // range checked below.
    const auto file = parse_ch(write("DAD1A.CH", fixtures::ch_delta("8", 60000, 660000, 0.5, raw,
                                                                    "DAD1 A, Sig=280,8 Ref=off", {{0x94, "lab"}})));
    EXPECT_EQ(file.detector, "UV");
    EXPECT_EQ(std::get<std::vector<std::string>>(file.ylabels), std::vector<std::string>{"280"});
    ASSERT_EQ(values_of(file).rows(), 600);
    // (599 × 599 - 1000) × 0.5 = 178900.5, exact in a double.
    EXPECT_EQ(values_of(file)(599, 0), (599.0 * 599.0 - 1000) / 2);
    EXPECT_EQ(times_of(file).front(), 1.0);
    EXPECT_EQ(times_of(file).back(), 11.0);
    EXPECT_EQ(*file.metadata.find("operator"), "lab");
}

TEST_F(ChemstationVersionsTest, NewFamilyDetectorFromSignalThenFileNameAndOperator) {
    struct Case {
        std::string name, signal;
        std::optional<std::string> detector;
        std::string label;
    };
    // With no signal string, the file-name prefix decides. FID1A.ch with a TCD signal shows the
    // signal wins over the name. The last case expects FID when neither signal nor name gives a
    // detector, and only the VWD signal yields a label, its wavelength text.
    const std::vector<Case> cases = {
        {"TCD2B.ch", "", "TCD", ""},
        {"RID1A.ch", "", "RID", ""},
        {"ELS1A.ch", "", "ELSD", ""},
        {"ADC1A.ch", "", "CAD", ""},
        {"FID1A.ch", "TCD2 B, Back Signal", "TCD", ""},
        {"SIGNAL.ch", "VWD1 A, Wavelength=254 nm", "UV", "254 nm"},
        {"SIGNAL.ch", "", "FID", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.signal);
        // ch_179 writes every string with gap 2, so the operator at 1880 and the signal at 4213
        // sit one character every other byte.
        fixtures::Strings strings{{1880, "Operator A"}};
        if (!c.signal.empty()) {
            strings.emplace_back(4213, c.signal);
        }
        const auto file = parse_ch(write(c.name, fixtures::ch_179(0, 60000, 1.0, {1, 2, 3}, strings)));
        EXPECT_EQ(file.detector, c.detector);
        EXPECT_EQ(std::get<std::vector<std::string>>(file.ylabels), std::vector<std::string>{c.label});
        EXPECT_EQ(*file.metadata.find("operator"), "Operator A");
    }
    const auto tcd = parse_ch(write("TCD1A.ch", fixtures::ch_double_delta("181", 0, 60000, 1.0, {1, 2})));
    EXPECT_EQ(tcd.detector, "TCD");
}

TEST_F(ChemstationVersionsTest, UnknownVersionsAreNamed) {
    fixtures::UvFile uv;
    uv.spectra = {{0, {1, 2, 3}}};
    Bytes v31 = fixtures::uv_file(uv);
    // Writes a length byte of 2, then '3' and '1' at bytes 1 and 2; later header bytes stay as
    // uv_file wrote them.
    v31.text(0, "31", 1);
    Bytes flipped_length = fixtures::ch_179(0, 60000, 1.0, {1, 2});
    // Setting the top bit turns the length 3 into 131; the expected message then quotes the text
    // "179".
    flipped_length.le<std::uint8_t>(0, 3 | 0x80);
    struct Case {
        std::string name;
        Bytes bytes;
        std::string version;
    };
    const std::vector<Case> cases = {
        {"OLD.UV", v31, "31"},
        {"NEW.CH", fixtures::ch_179(0, 60000, 1.0, {1, 2}).text(0, "183", 1), "183"},
        {"UV.CH", fixtures::ch_179(0, 60000, 1.0, {1, 2}).text(0, "131", 1), "131"},
        {"FLIP.UV", fixtures::uv_file(uv).le<std::uint8_t>(1, '1' ^ 0x08), "931"},
        {"FLIP.CH", flipped_length, "\"179\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed prefix is 37 characters; adding the version and the colon gives 38 + version
        // length.
        EXPECT_EQ(error_of(c.name, c.bytes).substr(0, 38 + c.version.size()),
                  "unsupported ChemStation file version " + c.version + ":");
        EXPECT_THAT(error_of(c.name, c.bytes), HasSubstr(c.name));
    }
}

// Where the header, the block framing or the file size shows that data are missing or wrong,
// the message says what was expected and what was found.
TEST_F(ChemstationVersionsTest, DamagedSignalFilesFailSayingWhatWasFound) {
    std::vector<std::int32_t> raw(1000);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Values 0 to 16 keep every step in 16 bits, so each full block is 2 header bytes plus 255
        // × 2 = 512 bytes, and the 1000 values fill four blocks.
        raw[i] = static_cast<std::int32_t>(i % 17);
    }
    const Bytes ch130 = fixtures::ch_delta("130", 0, 600000, 1.0, raw, "DAD1 A, Sig=254,4");
    const std::vector<double> doubles(2000, 1.5);
    const Bytes ch179 = fixtures::ch_179(0, 600000, 1.0, doubles);
    fixtures::MsFile ms;
    ms.scans = {{0, {{1000, 1}}}};
    struct Case {
        std::string name;
        Bytes bytes;
        std::vector<std::string> says;
    };
    // The second block's marker sits at 6144 + 2 + 510 = 6656, and XOR with 0x40 turns 16 into 80.
    // HALF keeps 8003 of the 16000 data bytes. Offsets 282 and 286 hold start and end time: SIGN
    // writes an int32 because ch_delta stores times as integers, while BACK and NAN write floats
    // as ch_179 does.
    const std::vector<Case> cases = {
        // The second block's marker flipped: only the first block of 255 points would remain.
        {"MARK.CH", Bytes(ch130).le<std::uint8_t>(6144 + 2 + 2 * 255, 16 ^ 0x40),
         {"stop after 255 points at offset 6656", "marker 16 was expected and 80 found", "the file is damaged"}},
        // Half of a 179 trace, cut inside a value.
        {"HALF.CH", ch179.truncated(6144 + 8000 + 3), {"8003 bytes", "not a whole number of 8-byte values"}},
        {"BACK.CH", Bytes(ch179).be<float>(282, 900000.0F), {"from 900000.0 ms to 600000.0 ms"}},
        {"SIGN.CH", Bytes(ch130).be<std::int32_t>(282, -5), {"from -5.0 ms"}},
        {"NAN.CH", Bytes(ch179).be<float>(286, std::numeric_limits<float>::quiet_NaN()), {"to nan ms"}},
        {"MARK.MS", fixtures::ms_file(ms).le<std::uint8_t>(0, 0x41), {"01 32 00 00", "the file is damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = error_of(c.name, c.bytes);
        EXPECT_THAT(message, HasSubstr(c.name));
        for (const auto& part : c.says) {
            EXPECT_THAT(message, HasSubstr(part));
        }
    }
    // Zero padding after the last block is no damage.
    EXPECT_EQ(values_of(parse_ch(write("PAD.CH", Bytes(ch130).resize(ch130.size() + 300)))).rows(), 1000);
}

}  // namespace
}  // namespace elutra::corvane::chemstation
