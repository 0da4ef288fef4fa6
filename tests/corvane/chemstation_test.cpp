/*
 * Tests the ChemStation readers for .CH, .UV and .MS files at two levels. At the bottom are the
 * header string reader and the delta and double-delta decoders, fed from in-memory bytes. Above
 * them are whole files that fixtures write into a temporary folder. The expected numbers follow
 * from the fixture inputs: times are stored in milliseconds and shown in minutes, signals are
 * multiplied by a scaling factor, and m/z words are divided by 20. A table of truncated files
 * checks that every cut becomes a ParseError naming the file and the structure being read. A final
 * test checks dispatch by extension and the selection of requested files by name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "corvane/agilent/chemstation.hpp"
#include "fixture_writers.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::corvane::chemstation {
namespace {

using fixtures::Bytes;
using ::testing::HasSubstr;

class ChemstationTest : public ::testing::Test {
protected:
    // Writes the bytes into the temporary folder and returns the path, for the parse functions
    // that take a path.
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        const auto path = folder / name;
        fixtures::write_file(path, bytes);
        return path;
    }
    // Wraps in-memory bytes under the name "bytes", so the decoders can be tested without a file.
    ByteReader reader(const Bytes& bytes) { return ByteReader("bytes", bytes.str()); }
    testing::TempFolder folder;
};

// Copies column c of the data matrix. std::get throws if the file holds a matrix of a different
// element type, so T must match the parser's choice.
template <typename T>
std::vector<T> column(const DataFile& file, Eigen::Index c = 0) {
    const auto& m = std::get<RowMatrix<T>>(file.data);
    return std::vector<T>(m.col(c).begin(), m.col(c).end());
}

TEST_F(ChemstationTest, HeaderStrings) {
    Bytes bytes;
    // Each read below must use the same last argument that the writer used. The stored " 130 "
    // comes back trimmed.
    bytes.text(0, "DAD1 A", 2).text(20, " 130 ", 1);
    EXPECT_EQ(read_string(reader(bytes), 0, 2), "DAD1 A");
    EXPECT_EQ(read_string(reader(bytes), 20, 1), "130");
    // Old headers are Latin-1: the unit "25 µV" stores µ as the single byte 0xB5.
    Bytes latin1;
    latin1.text(0, "25 \xB5V", 2);
    // Whichever form is read, the result is UTF-8.
    EXPECT_EQ(read_string(reader(latin1), 0, 2), "25 \u00B5V");
    EXPECT_EQ(read_string(reader(Bytes().text(0, "25 \u00B5V", 1)), 0, 1), "25 \u00B5V");
    // The empty string written at 40 leaves out the key "empty" entirely instead of mapping it to
    // "".
    const auto metadata = read_header(reader(bytes.text(40, "", 2)), {{"signal", 0}, {"empty", 40}}, 2);
    EXPECT_EQ(metadata, (Metadata{{"signal", "DAD1 A"}}));
    // Offset 100 lies past the end of the bytes.
    EXPECT_THROW((void)read_string(reader(bytes), 100, 2), ParseError);
}

TEST_F(ChemstationTest, DeltaDecoding) {
    Bytes blocks;
    // Marker 16 and count 3, then big-endian deltas 10, +5 and -3, giving 10, 15 and 12.
    blocks.append_le<std::uint8_t>(16).append_le<std::uint8_t>(3);
    blocks.append_be<std::int16_t>(10).append_be<std::int16_t>(5).append_be<std::int16_t>(-3);
    blocks.append_le<std::uint8_t>(16).append_le<std::uint8_t>(2);
    // -32768 is an escape: the 32-bit 70000 that follows becomes the value itself, not 12 + 70000.
    // The next delta of 1 gives 70001. Marker 0 ends the data.
    blocks.append_be<std::int16_t>(-32768).append_be<std::int32_t>(70000).append_be<std::int16_t>(1);
    blocks.append_le<std::uint8_t>(0);
    EXPECT_EQ(decode_delta(reader(blocks), 0), (std::vector<std::int64_t>{10, 15, 12, 70000, 70001}));
    // No closing marker: the file ends where the next marker should be.
    EXPECT_THROW((void)decode_delta(reader(blocks.truncated(blocks.size() - 1)), 0), ParseError);

    Bytes entries;
    // The running difference grows with each entry: 100 gives d = 100 and value 100, then 10 gives
    // d = 110 and value 210, then 10 gives d = 120 and value 330.
    entries.append_be<std::int16_t>(100).append_be<std::int16_t>(10).append_be<std::int16_t>(10);
    // After the escape 32767, a 16-bit and a 32-bit word give the new value 5000, and the
    // difference restarts at 0, so the next 7 gives 5007, not 5127.
    entries.append_be<std::int16_t>(32767).append_be<std::int16_t>(0).append_be<std::int32_t>(5000);
    entries.append_be<std::int16_t>(7);
    // The high word -1 with the low word -2 gives -2, so both words form one signed value.
    entries.append_be<std::int16_t>(32767).append_be<std::int16_t>(-1).append_be<std::int32_t>(-2);
    EXPECT_EQ(decode_double_delta(reader(entries), 0),
              (std::vector<std::int64_t>{100, 210, 330, 5000, 5007, -2}));
    // The fixture's own encoding round-trips a negative value past 16 bits and 2^40.
    EXPECT_EQ(decode_double_delta(reader(fixtures::double_delta({3, -70000, 1LL << 40, 5})), 0),
              (std::vector<std::int64_t>{3, -70000, 1LL << 40, 5}));
}

TEST_F(ChemstationTest, FidFiles) {
    std::vector<double> values(3001, 0.5);
    // 3001 points between 0 and 600000 ms give steps of 10/3000 min. Each 0.5 times the scale 2.0
    // is 1.0.
    const auto fid = parse_ch(write("FID1A.CH", fixtures::ch_179(0.0F, 600000.0F, 2.0, values,
                                                                 {{2391, "12-Mar-2021"}, {4172, "pA"}})));
    EXPECT_EQ(fid.detector, "FID");
    const auto& times = std::get<std::vector<double>>(fid.xlabels);
    ASSERT_EQ(times.size(), 3001U);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_DOUBLE_EQ(times[1], 0.2 / 60.0);
    EXPECT_EQ(times.back(), 10.0);
    EXPECT_EQ(column<double>(fid).front(), 1.0);
    // This file has no signal text, so its single ylabel is empty.
    EXPECT_EQ(std::get<std::vector<std::string>>(fid.ylabels), std::vector<std::string>{""});
    EXPECT_EQ(fid.metadata, (Metadata{{"date", "12-Mar-2021"}, {"unit", "pA"}}));

    // {100, 210, 330} times 0.5 gives 50, 105 and 165. Three points over 60000 ms are 0, 0.5 and
    // 1.0 min.
    const auto fid181 = parse_ch(write("FID2A.ch", fixtures::ch_double_delta("181", 0.0F, 60000.0F, 0.5, {100, 210, 330})));
    EXPECT_EQ(column<double>(fid181), (std::vector<double>{50.0, 105.0, 165.0}));
    EXPECT_EQ(std::get<std::vector<double>>(fid181.xlabels), (std::vector<double>{0.0, 0.5, 1.0}));
}

TEST_F(ChemstationTest, DeltaSignalFilesClassifyTheirDetector) {
    struct Case {
        std::string head, signal;
        std::optional<std::string> detector;
        std::string label;
    };
    // The detector follows from the head number together with the signal text: a DAD signal gives
    // UV and its wavelength label 254, ADC under 130 gives ELSD, ADC under 30 gives CAD, and
    // Pressure gives no detector.
    const std::vector<Case> cases = {
        {"130", "DAD1 A, Sig=254,4 Ref=360,100", "UV", "254"},
        {"130", "ADC1 A, ADC CHANNEL A", "ELSD", ""},
        {"30", "ADC1 A", "CAD", ""},
        {"30", "Pressure", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head + " " + c.signal);
        const auto file = parse_ch(write("SIG.CH", fixtures::ch_delta(c.head, 0, 120000, 0.25, {4, 8, 70000}, c.signal)));
        EXPECT_EQ(file.detector, c.detector);
        EXPECT_EQ(std::get<std::vector<std::string>>(file.ylabels), std::vector<std::string>{c.label});
        // {4, 8, 70000} times 0.25 is 1, 2 and 17500; 120000 ms over three points is 0, 1 and 2
        // min.
        EXPECT_EQ(column<double>(file), (std::vector<double>{1.0, 2.0, 17500.0}));
        EXPECT_EQ(std::get<std::vector<double>>(file.xlabels), (std::vector<double>{0.0, 1.0, 2.0}));
        EXPECT_EQ(file.metadata.at("signal"), c.signal);
    }
    // No values, an empty signal name, a single value, and equal start and end times are all
    // rejected.
    EXPECT_THROW((void)parse_ch(write("EMPTY.CH", fixtures::ch_delta("130", 0, 1, 1.0, {}, "x"))), ParseError);
    EXPECT_THROW((void)parse_ch(write("NOSIG.CH", fixtures::ch_delta("130", 0, 1, 1.0, {1, 2}, ""))), ParseError);
    EXPECT_THROW((void)parse_ch(write("ONE.CH", fixtures::ch_delta("130", 0, 1, 1.0, {1}, "x"))), ParseError);
    EXPECT_THROW((void)parse_ch(write("FLAT.CH", fixtures::ch_delta("130", 5, 5, 1.0, {1, 2}, "x"))), ParseError);
}

TEST_F(ChemstationTest, UvFiles) {
    fixtures::UvFile uv;
    // 4000 to 4040 in steps of 20 becomes 200 to 202 nm in steps of 1 after dividing by 20.
    uv.first = 4000;
    uv.last = 4040;
    uv.step = 20;
    uv.scaling = 0.5;
    // The times 90000 and 120000 ms become 1.5 and 2.0 min. Column 1 is 5000 × 0.5 = 2500 and 0 ×
    // 0.5 = 0.
    uv.spectra = {{90000, {100, 5000, 5003}}, {120000, {-2, 0, 2}}};
    uv.strings = {{2391, "d"}, {4055, "P1-A-02"}};
    const auto file = parse_uv(write("DAD1.UV", fixtures::uv_file(uv)));
    EXPECT_EQ(std::get<std::vector<std::int64_t>>(file.ylabels), (std::vector<std::int64_t>{200, 201, 202}));
    EXPECT_EQ(std::get<std::vector<double>>(file.xlabels), (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(column<double>(file, 1), (std::vector<double>{2500.0, 0.0}));
    EXPECT_EQ(file.metadata, (Metadata{{"date", "d"}, {"vialpos", "P1-A-02"}}));

    uv.file_type = "OL";
    // With type "OL", column 2 is 5003 × 0.5 = 2501.5 and 2 × 0.5 = 1.0.
    EXPECT_EQ(column<double>(parse_uv(write("OL.UV", fixtures::uv_file(uv))), 2), (std::vector<double>{2501.5, 1.0}));
    uv.file_type = "XX";
    EXPECT_THAT([&] { (void)parse_uv(write("XX.UV", fixtures::uv_file(uv))); },
                ::testing::ThrowsMessage<ParseError>(HasSubstr("unsupported file type \"XX\"")));

    fixtures::UvFile wide;
    wide.first = 4000;
    wide.last = 8000;
    wide.step = 40;
    wide.spectra = {{60000, std::vector<std::int32_t>(101, 7)}};
    // 4000 to 8000 in steps of 40 gives 200 to 400 nm in steps of 2, which is 101 wavelengths.
    const auto wide_file = parse_uv(write("W.UV", fixtures::uv_file(wide)));
    const auto& wavelengths = std::get<std::vector<std::int64_t>>(wide_file.ylabels);
    ASSERT_EQ(wavelengths.size(), 101U);
    EXPECT_EQ(wavelengths.back(), 400);

    wide.step = 10;  // 0 nm after division by 20
    EXPECT_THROW((void)parse_uv(write("STEP.UV", fixtures::uv_file(wide))), ParseError);
}

TEST_F(ChemstationTest, UnfinishedUvFiles) {
    fixtures::UvFile uv;
    // A stated count of 0 still yields both spectra, so records are read up to the end of the
    // file.
    uv.stated_count = 0;
    uv.spectra = {{60000, {1, 2, 3}}, {120000, {4, 5, 6}}};
    const Bytes complete = fixtures::uv_file(uv);
    const auto file = parse_uv(write("PART.UV", complete));
    EXPECT_EQ(std::get<std::vector<double>>(file.xlabels), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(column<double>(file, 2), (std::vector<double>{3.0, 6.0}));
    // Cut right after the second record's time field.
    EXPECT_THROW((void)parse_uv(write("CUT.UV", complete.truncated(4096 + 28 + 8))), ParseError);
    // Cut at 4100, just past the 4096 start of the records, no complete record follows.
    EXPECT_THAT([&] { (void)parse_uv(write("NORANGE.UV", complete.truncated(4100))); },
                ::testing::ThrowsMessage<ParseError>(HasSubstr("none follow")));
}

TEST_F(ChemstationTest, MsFilesSumPairsOnRoundedLabels) {
    fixtures::MsFile ms;
    ms.date = "12-Mar-2021";
    // abundance_word(1520, 0) stores 1520. The word 0x4005 counts as 40 and 0xC001 as 512, per the
    // column checks below.
    ms.scans = {{200, {{1000, fixtures::abundance_word(1520, 0)}, {20100, 0x4005}, {20102, 1}}},
                {90000, {{1020, 96}, {20100, 0xC000 | 1}}}};
    const auto path = write("MSD1.MS", fixtures::ms_file(ms));
    const auto file = parse_ms(path, 0);
    EXPECT_EQ(std::get<std::vector<double>>(file.xlabels), (std::vector<double>{200 / 60000.0, 1.5}));
    EXPECT_EQ(std::get<std::vector<double>>(file.ylabels), (std::vector<double>{50.0, 51.0, 1005.0}));
    // At precision 0, m/z 20100 and 20102 both round to 1005.0, so 40 + 1 = 41.
    EXPECT_EQ(column<std::uint32_t>(file, 2), (std::vector<std::uint32_t>{41, 512}));
    EXPECT_EQ(file.metadata, (Metadata{{"date", "12-Mar-2021"}}));
    EXPECT_EQ(file.to_csvstr().substr(0, 58), "RT (min),50.0,51.0,1005.0\n0.0033333333333333335,1520,0,41\n");

    const auto precise = parse_ms(path, 1);
    EXPECT_EQ(std::get<std::vector<double>>(precise.ylabels), (std::vector<double>{50.0, 51.0, 1005.0, 1005.1}));
    // At precision 1, 20102 becomes its own label 1005.1 and leaves 40 in the 1005.0 column.
    EXPECT_EQ(column<std::uint32_t>(precise, 2), (std::vector<std::uint32_t>{40, 512}));

    // Halfway m/z values round to even with prec 0: 64.5 -> 64, 65.5 -> 66.
    fixtures::MsFile halves;
    halves.scans = {{0, {{1290, 1}, {1310, 2}}}};
    EXPECT_EQ(std::get<std::vector<double>>(parse_ms(write("H.MS", fixtures::ms_file(halves))).ylabels),
              (std::vector<double>{64.0, 66.0}));
}

TEST_F(ChemstationTest, MsScanCountLayoutsAndUnfinishedFiles) {
    fixtures::MsFile gc;
    gc.lc = false;
    // The GC layout stores its scan count elsewhere, and its two scans still read back.
    gc.scans = {{0, {{1000, 1}}}, {60000, {{1000, 2}}}};
    EXPECT_EQ(column<std::uint32_t>(parse_ms(write("GC.MS", fixtures::ms_file(gc)))),
              (std::vector<std::uint32_t>{1, 2}));

    fixtures::MsFile partial;
    partial.finished = false;
    // An unfinished file returns the scans already written.
    partial.scans = {{0, {{1000, 1}}}, {60000, {{1000, 2}, {1020, 3}}}};
    const Bytes unfinished = fixtures::ms_file(partial);
    EXPECT_EQ(column<std::uint32_t>(parse_ms(write("P.MS", unfinished))), (std::vector<std::uint32_t>{1, 2}));
    // Cut inside the last scan's pairs: its pair count promises more than is there.
    EXPECT_THROW((void)parse_ms(write("PC.MS", unfinished.truncated(unfinished.size() - 12))), ParseError);
    // Cut inside the trailer of the last scan: nothing is missing.
    EXPECT_EQ(parse_ms(write("PT.MS", unfinished.truncated(unfinished.size() - 4))).data.index(), 0U);
    // Without the file mark and with a scan start word set, the file is neither finished nor unfinished.
    EXPECT_THAT([&] { (void)parse_ms(write("PW.MS", Bytes(unfinished).be<std::uint16_t>(266, 5))); },
                ::testing::ThrowsMessage<ParseError>(HasSubstr("the file is damaged")));
    // No scan yet: an empty matrix would pass for a run without signal.
    partial.scans.clear();
    EXPECT_THROW((void)parse_ms(write("P0.MS", fixtures::ms_file(partial))), ParseError);

    // A GC/MS header with an empty type text and its count only at 278 (the count at 322 is 0).
    gc.empty_type = true;
    EXPECT_EQ(column<std::uint32_t>(parse_ms(write("GC0.MS", fixtures::ms_file(gc)))),
              (std::vector<std::uint32_t>{1, 2}));
    // The same when the count at 322 is more than the file can hold.
    EXPECT_EQ(column<std::uint32_t>(parse_ms(write("GCX.MS", fixtures::ms_file(gc).le<std::uint16_t>(322, 60000)))),
              (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(ChemstationTest, CorruptScanCountFailsBeforeAllocating) {
    fixtures::MsFile ms;
    ms.scans = {{0, {{1000, 1}}}};
    // 0xFFFFFFF0 is the 4294967280 that the message must quote.
    ms.stated_count = 0xFFFFFFF0;
    try {
        (void)parse_ms(write("BIG.MS", fixtures::ms_file(ms)));
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_THAT(error.what(), HasSubstr("BIG.MS"));
        EXPECT_THAT(error.what(), HasSubstr("4294967280 scans"));
    }
    fixtures::UvFile uv;
    uv.spectra = {{0, {1, 2, 3}}};
    uv.stated_count = 0x7FFFFFFF;
    // An absurd stated spectrum count fails in the same way for UV files.
    EXPECT_THROW((void)parse_uv(write("BIG.UV", fixtures::uv_file(uv))), ParseError);
}

// Every format cut at points inside its structures: each cut is a ParseError naming the
// file and what was being read.
TEST_F(ChemstationTest, TruncationTable) {
    fixtures::MsFile ms;
    // Scan 1 has ten pairs and scan 2 has one, so the cuts can land inside scan 2's record and
    // pairs.
    ms.scans = {{200, std::vector<std::pair<std::uint16_t, std::uint16_t>>(10, {1000, 1})}, {400, {{1000, 3}}}};
    const Bytes ms_bytes = fixtures::ms_file(ms);  // scan 1 at 5998 (18 + 40 + 10 bytes), scan 2 at 6066
    fixtures::UvFile uv;
    uv.spectra = {{0, {1, 2, 3}}, {1, {4, 70000, 6}}};
    // The second spectrum holds 70000, which does not fit in 16 bits and so forces the 32-bit
    // escape that cut D.UV splits.
    const Bytes uv_bytes = fixtures::uv_file(uv);  // records at 4096 (28 bytes) and 4124 (32 bytes)
    const Bytes ch130 = fixtures::ch_delta("130", 0, 100, 1.0, {1, 2, 3}, "Sig=254,4");
    // 2^33 forces the double-delta escape, which cut E.CH splits.
    const Bytes ch181 = fixtures::ch_double_delta("181", 0, 100, 1.0, {1, 2, 1LL << 33});
    struct Cut {
        std::string name;
        Bytes bytes;
        std::size_t size;
        std::string what;
    };
    const std::vector<Cut> cuts = {
        {"A.MS", ms_bytes, 200, "the start of the scans"},
        {"B.MS", ms_bytes, 6000, "2 scans of at least 28 bytes"},
        {"C.MS", ms_bytes, 6076, "a scan record"},
        {"D.MS", ms_bytes, 6086, "the pairs of a scan"},
        {"A.UV", uv_bytes, 3000, "the first wavelength"},
        {"B.UV", uv_bytes, 4096 + 11, "the last wavelength"},
        {"C.UV", uv_bytes, 4096 + 40, "2 spectra"},
        {"D.UV", uv_bytes, 4152, "a spectrum value's 32-bit escape"},
        {"E.UV", uv_bytes, 4154, "a spectrum value"},
        {"A.CH", ch181, 284, "the start time"},
        {"B.CH", ch181, 4740, "the signal data"},
        {"C.CH", ch130, 6144 + 5, "a delta entry"},
        {"D.CH", ch130, 6144 + 8, "a delta block marker"},
        {"E.CH", ch181, 6144 + 7, "a double-delta"},
        {"F.CH", fixtures::ch_179(0, 1, 1.0, {}), 6000, "the signal data"},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.name + " cut at " + std::to_string(cut.size));
        // Each cut keeps only the first size bytes of the intact file under a name of its own, so
        // the message can be checked for the path.
        const auto path = write(cut.name, cut.bytes.truncated(cut.size));
        try {
            (void)parse_file(path, 0);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
            EXPECT_THAT(error.what(), HasSubstr(cut.what));
        }
    }
}

TEST_F(ChemstationTest, DispatchAndRequestedFiles) {
    const Bytes fid = fixtures::ch_179(0, 100, 1.0, {1, 2});
    write("FID1A.ch", fid);
    write("FID2A.CH", fid);
    write("SIGNAL.TXT", fid);
    // A .TXT file is not dispatched at all; parse_file returns no value instead of throwing.
    EXPECT_FALSE(parse_file(folder / "SIGNAL.TXT").has_value());
    // Both .ch and .CH are picked up, but SIGNAL.TXT is not.
    EXPECT_EQ(parse_allfiles(folder.path()).size(), 2U);
    const auto only = parse_allfiles(folder.path(), 0, std::vector<std::string>{"fid1a.ch"});
    ASSERT_EQ(only.size(), 1U);
    // The requested name matches case-insensitively, and the result keeps the name found on disk.
    EXPECT_EQ(only.front().name, "FID1A.ch");
    // One missing requested name fails the whole call with FileNotFound, even though the other
    // name is found.
    EXPECT_THAT([&] { (void)parse_allfiles(folder.path(), 0, std::vector<std::string>{"fid1a.ch", "fid9a.ch"}); },
                ::testing::ThrowsMessage<FileNotFound>(HasSubstr("the requested file fid9a.ch is not there.")));
}

}  // namespace
}  // namespace elutra::corvane::chemstation
